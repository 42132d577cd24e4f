#pragma once
// The one way the program starts a child process: an argument list (never a shell line), its own process
// group, default signal dispositions and an empty signal mask, descriptors from 3 up closed, standard input
// and standard error on the null device, the fixed search path.
#include <cstddef>
#include <string>
#include <vector>

namespace Process {

inline constexpr const char* searchPath = "/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";

struct Options {
    // Seconds; past it the whole group gets SIGTERM, then SIGKILL a second later. 0 or less: no limit.
    double timeout = 0;
    // Standard output kept (else on the null device).
    bool captureOutput = false;
    // After the tool ends, how long the pipe may stay open (a background process holding it) before the
    // output counts as incomplete.
    double drainSeconds = 2;
    // Kept output past this many bytes ends the tool as on time-out.
    std::size_t outputLimit = std::size_t(16) << 20;
    // Not waited for: the call returns once the child started and a thread of ours reaps it.
    bool detached = false;
};

struct Result {
    bool started = false;
    bool timedOut = false;       // ended by the time-out or the output limit
    bool outputComplete = false; // the pipe reached its end
    int exitCode = -1;           // the exit status when it exited
    int signal = 0;              // the signal that ended it, else 0
    std::string output;          // raw bytes of standard output, when captured
};

[[nodiscard]] Result run(const std::string& path, const std::vector<std::string>& args,
                         const Options& options = {});

} // namespace Process
