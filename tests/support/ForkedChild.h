#pragma once
// Runs a piece of work in a forked child and brings back the text it returned.
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

// `prepare` runs first in the child (dropping rights, a namespace of its own); when it fails the child ends
// at once. Absent when the child could not be made or prepared, or did not end normally.
[[nodiscard]] std::optional<std::string> inForkedChild(const std::function<bool()>& prepare,
                                                       const std::function<std::string()>& work);

// A forked child that repeats `step` until the object goes (an attacker racing the code under test).
// `prepare` runs first in the child; the constructor returns once it has.
class LoopingChild {
  public:
    LoopingChild(const std::function<bool()>& prepare, const std::function<void()>& step);
    ~LoopingChild();
    LoopingChild(const LoopingChild&) = delete;
    LoopingChild& operator=(const LoopingChild&) = delete;
    // Whether the child was made and prepared.
    [[nodiscard]] bool running() const { return running_; }

  private:
    pid_t pid_ = -1;
    bool running_ = false;
};
