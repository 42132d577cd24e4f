#include "Platform/Process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return left > 1000000 ? 1000000 : int(left) + 1;
}

Clock::time_point after(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(
                              std::chrono::duration<double>(std::clamp(seconds, 0.0, 1e9)));
}

// The child, its output pipe and its end, read as it fills so a talkative tool never blocks.
struct Child {
    pid_t pid = -1;
    int pidFd = -1;
    int outFd = -1;
    bool exited = false;
    bool eof = false;
    bool overflow = false;
    std::size_t limit = 0;
    std::string data;

    // Whether the child has ended, without reaping it (its pid stays reserved for the group kill).
    bool hasExited() {
        if (exited) return true;
        siginfo_t info{};
        const int answer = waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        // ECHILD: someone else reaped it (a process that ignores SIGCHLD).
        if ((answer == 0 && info.si_pid == pid) || (answer < 0 && errno == ECHILD)) exited = true;
        return exited;
    }

    void readSome(bool keep) {
        char buffer[65536];
        for (;;) {
            const ssize_t n = read(outFd, buffer, sizeof buffer);
            if (n > 0) {
                if (keep && !overflow) {
                    if (data.size() + size_t(n) > limit) {
                        overflow = true;
                        return;
                    }
                    data.append(buffer, size_t(n));
                }
                if (size_t(n) < sizeof buffer) return;
                continue;
            }
            if (n == 0) eof = true;
            if (n < 0 && errno == EINTR) continue;
            return;
        }
    }

    // Reads output until `deadline`, or until the child ends (`untilExit`), the pipe reaches its end or
    // the kept output passes its limit.
    void pump(Clock::time_point deadline, bool untilExit, bool keep) {
        for (;;) {
            if (untilExit ? hasExited() : eof) return;
            if (keep && overflow) return;
            const int wait = millisecondsUntil(deadline);
            if (wait == 0) return;
            pollfd fds[2];
            nfds_t count = 0;
            const bool watchOutput = outFd >= 0 && !eof;
            if (watchOutput) fds[count++] = {outFd, POLLIN, 0};
            const bool watchExit = untilExit && pidFd >= 0;
            if (watchExit) fds[count++] = {pidFd, POLLIN, 0};
            // Without a pidfd the end of the child is noticed by looking every 10 ms.
            const int slice = untilExit && pidFd < 0 ? std::min(wait, 10) : wait;
            const int ready = poll(fds, count, slice);
            if (ready < 0 && errno != EINTR) return;
            if (ready > 0 && watchOutput && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) readSome(keep);
        }
    }

    void signalGroup(int signal) const { kill(-pid, signal); }

    // Reaps the child once the group was dealt with; fills the status of `result`.
    void reap(Process::Result& result) {
        int status = 0;
        pid_t reaped;
        while ((reaped = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        if (reaped != pid) return;
        if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    }
};

} // namespace

namespace Process {

Result run(const std::string& path, const std::vector<std::string>& args, const Options& options) {
    Result result;
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    const std::string fixedPath = std::string("PATH=") + searchPath;
    std::vector<char*> envp;
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, "PATH=", 5) != 0) envp.push_back(*e);
    envp.push_back(const_cast<char*>(fixedPath.c_str()));
    envp.push_back(nullptr);

    int out[2] = {-1, -1};
    if (options.captureOutput && pipe2(out, O_CLOEXEC) != 0) return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (options.captureOutput)
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    // Its own process group, so a time-out ends everything it started.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    Child child;
    child.limit = options.outputLimit;
    const int error = posix_spawn(&child.pid, path.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (out[1] >= 0) close(out[1]);
    if (error != 0) {
        if (out[0] >= 0) close(out[0]);
        return result;
    }
    result.started = true;

    if (options.detached) {
        std::thread([pid = child.pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
        if (out[0] >= 0) close(out[0]);
        return result;
    }

    child.outFd = out[0];
    if (child.outFd >= 0) fcntl(child.outFd, F_SETFL, fcntl(child.outFd, F_GETFL) | O_NONBLOCK);
    // The raw call: glibc 2.36's <sys/pidfd.h> lacks C linkage for C++.
    child.pidFd = int(syscall(SYS_pidfd_open, child.pid, 0));

    const bool limited = options.timeout > 0;
    child.pump(limited ? after(options.timeout) : Clock::time_point::max(), true, true);

    if (child.hasExited() && !child.overflow) {
        // A background process may hold the pipe open after the tool ends.
        if (child.outFd >= 0) child.pump(after(options.drainSeconds), false, true);
        child.reap(result);
        result.outputComplete = child.outFd >= 0 && child.eof && !child.overflow;
    } else {
        result.timedOut = true;
        child.signalGroup(SIGTERM);
        child.pump(after(1), true, false);
        if (!child.hasExited()) {
            child.signalGroup(SIGKILL);
            child.pump(after(1), true, false);
        } else {
            // The leader went; whatever of its group ignored the request goes now.
            child.signalGroup(SIGKILL);
        }
        // A child that outlives even the kill signal is left to the system.
        if (child.hasExited()) child.reap(result);
    }
    if (child.outFd >= 0) close(child.outFd);
    if (child.pidFd >= 0) close(child.pidFd);
    if (options.captureOutput && !child.overflow) result.output = std::move(child.data);
    return result;
}

} // namespace Process
