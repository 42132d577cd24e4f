#pragma once
// A virtual X server (Xvfb) with a small EWMH window manager (openbox) on it, for tests that need a client
// list and an active window. Everything it starts ends with it.
#include "support/Spawned.h"
#include "support/TempTree.h"

#include <memory>
#include <string>

class VirtualDisplay {
  public:
    // Starts both and waits until the window manager announces itself; see ready() and problem().
    VirtualDisplay();
    ~VirtualDisplay();

    [[nodiscard]] bool ready() const { return problem_.empty(); }
    // Why it is not ready (a missing program is a reason to skip).
    [[nodiscard]] const std::string& problem() const { return problem_; }
    // ":N"
    [[nodiscard]] const std::string& name() const { return name_; }
    // The X server's pid (to read what it costs).
    [[nodiscard]] pid_t serverPid() const { return server_ ? server_->pid() : -1; }
    // "DISPLAY=:N", for a child's environment.
    [[nodiscard]] std::string variable() const { return "DISPLAY=" + name_; }

  private:
    TempTree home_;
    std::unique_ptr<Spawned> server_;
    std::unique_ptr<Spawned> manager_;
    std::string name_;
    std::string problem_;
};
