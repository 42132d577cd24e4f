/*
 * Forks children that report to the parent over a pipe. inForkedChild() collects the text of one
 * finished job; LoopingChild receives a single ready byte, then leaves its child running until the
 * destructor kills it.
 */
#include "support/ForkedChild.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

std::optional<std::string> inForkedChild(const std::function<bool()>& prepare,
                                         const std::function<std::string()>& work) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return std::nullopt;
    }
    if (child == 0) {
        close(fds[0]);
        // The child leaves through _exit, so it does not run the exit handlers or flush the stdio
        // buffers copied from the test process.
        if (!prepare()) _exit(2);
        const std::string result = work();
        size_t done = 0;
        while (done < result.size()) {
            const ssize_t n = ::write(fds[1], result.data() + done, result.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) _exit(3);
            done += size_t(n);
        }
        _exit(0);
    }
    // The parent must drop its copy of the write end, or read would never see the end of the data.
    close(fds[1]);
    std::string result;
    char buffer[4096];
    // Read to the end before waiting: a child with more text than the pipe holds blocks in write
    // until the parent drains it.
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        result.append(buffer, size_t(n));
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Text from a child that failed midway is discarded, not returned cut short.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return result;
}

LoopingChild::LoopingChild(const std::function<bool()>& prepare, const std::function<void()>& step) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        close(fds[0]);
        const char ready = prepare() ? 1 : 0;
        (void)!::write(fds[1], &ready, 1);
        if (!ready) _exit(2);
        close(fds[1]);
        for (;;)
            step();
    }
    close(fds[1]);
    char ready = 0;
    // A child that dies before writing closes the pipe, so read returns 0, ready stays 0 and the
    // constructor does not hang.
    while (pid_ > 0 && ::read(fds[0], &ready, 1) < 0 && errno == EINTR) {
    }
    close(fds[0]);
    running_ = pid_ > 0 && ready == 1;
}

LoopingChild::~LoopingChild() {
    // Also guards the kill: pid -1 would address every process the caller may signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}
