#include "Platform/Workspace.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Workspace {

bool open(const std::string& urlOrPath, const std::string& handler) {
    const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devnull < 0) return false;
    int report[2]; // carries exec's errno; closes silently when exec succeeds
    if (pipe2(report, O_CLOEXEC) != 0) {
        ::close(devnull);
        return false;
    }
    const char* argv[] = {handler.c_str(), urlOrPath.c_str(), nullptr};

    // Double fork: the handler outlives the request and is never our zombie.
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            dup2(devnull, STDIN_FILENO);
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
            execv(argv[0], const_cast<char* const*>(argv));
            const int error = errno;
            (void)!::write(report[1], &error, sizeof error);
            _exit(127);
        }
        _exit(grandchild < 0 ? 1 : 0);
    }
    ::close(report[1]);
    ::close(devnull);
    bool started = false;
    if (child > 0) {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            int error = 0;
            ssize_t n;
            while ((n = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
            }
            started = n == 0;
        }
    }
    ::close(report[0]);
    return started;
}

} // namespace Workspace
