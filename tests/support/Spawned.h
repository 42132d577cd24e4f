#pragma once
// A long-lived child of a test (a server, a window client, a sleeper): started in a process group of its
// own, and killed with its group and reaped when the object goes. The program's own launcher waits for its
// children, so tests that need one running beside them use this.
#include <string>
#include <sys/types.h>
#include <vector>

class Spawned {
  public:
    // `environment`: "NAME=value" entries that replace or add to the test's own. `descriptor3`, when not
    // -1, becomes the child's descriptor 3; every other descriptor from 3 up is closed. Standard input,
    // output and error are on the null device.
    Spawned(const std::string& path, const std::vector<std::string>& args,
            const std::vector<std::string>& environment = {}, int descriptor3 = -1);
    ~Spawned();
    Spawned(const Spawned&) = delete;
    Spawned& operator=(const Spawned&) = delete;

    [[nodiscard]] bool started() const { return pid_ > 0; }
    [[nodiscard]] pid_t pid() const { return pid_; }
    // Whether it still runs (a zombie does not), without reaping it.
    [[nodiscard]] bool running() const;
    // Waits up to `timeoutMs` for it to end; reaps it when it did.
    bool ended(int timeoutMs);
    // SIGKILL to its group, then reaped.
    void kill();

  private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};
