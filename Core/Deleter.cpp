#include "Core/Deleter.h"

#include "Core/Format.h"
#include "Core/Safety.h"
#include "Platform/Elevation.h"
#include "Platform/Workspace.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// ---- Removal -------------------------------------------------------------------------------------------

std::string describe(int error) {
    char buffer[256];
    return strerror_r(error, buffer, sizeof buffer); // the system's own (localised) description
}

bool isPermission(int error) {
    return error == EACCES || error == EPERM;
}

// Present unless the file system says there is nothing there; a dangling link is present.
bool present(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) return true;
    return errno != ENOENT && errno != ENOTDIR;
}

// Recursive removal that never follows a link and never leaves the file system it started on.
class Remover {
  public:
    // 0 on success, else the first error; an error other than permission wins, since rights cannot mend it.
    int remove(const std::string& path) {
        const std::string parent = Path::parent(path);
        const std::string name = Path::lastComponent(path);
        const int parentFd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (parentFd < 0) return errno;
        struct stat parentStat {
        }, st{};
        if (fstat(parentFd, &parentStat) != 0 ||
            fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            const int error = errno;
            close(parentFd);
            return error;
        }
        device_ = parentStat.st_dev;
        removeEntry(parentFd, name.c_str(), st);
        close(parentFd);
        return other_ ? other_ : permission_;
    }

  private:
    void note(int error) {
        ++failures_;
        if (isPermission(error)) {
            if (!permission_) permission_ = error;
        } else if (!other_) {
            other_ = error;
        }
    }
    void removeEntry(int dirFd, const char* name, const struct stat& st) {
        if (!S_ISDIR(st.st_mode)) {
            if (unlinkat(dirFd, name, 0) != 0 && errno != ENOENT) note(errno);
            return;
        }
        // A mount point below the start is another file system: never entered.
        if (st.st_dev != device_) {
            note(EXDEV);
            return;
        }
        const int failuresBefore = failures_;
        const int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            const int openError = errno;
            // An empty folder we may not read can still go.
            if (unlinkat(dirFd, name, AT_REMOVEDIR) != 0)
                note(errno == ENOTEMPTY || errno == EEXIST ? openError : errno);
            return;
        }
        struct stat opened {};
        if (fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
            close(fd);
            note(ESTALE); // swapped while we looked
            return;
        }
        DIR* dir = fdopendir(fd);
        if (!dir) {
            note(errno);
            close(fd);
            return;
        }
        // Names first: removing while reading the same stream may skip entries.
        std::vector<std::string> names;
        errno = 0;
        while (const dirent* entry = readdir(dir)) {
            const char* n = entry->d_name;
            if (std::strcmp(n, ".") != 0 && std::strcmp(n, "..") != 0) names.emplace_back(n);
        }
        for (const auto& child : names) {
            struct stat childStat {};
            if (fstatat(fd, child.c_str(), &childStat, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT) note(errno);
                continue;
            }
            removeEntry(fd, child.c_str(), childStat);
        }
        closedir(dir);
        // A folder left non-empty by a failure below already carries that failure.
        if (unlinkat(dirFd, name, AT_REMOVEDIR) != 0 && errno != ENOENT && failures_ == failuresBefore)
            note(errno);
    }

    dev_t device_ = 0;
    int permission_ = 0;
    int other_ = 0;
    int failures_ = 0;
};

// The path with its parent resolved now. Administrator rights can pass folders the user cannot, and a link
// met there would be followed without the guard ever having seen where it leads; absent when unresolvable.
std::optional<std::string> resolvedForAdmin(const std::string& path) {
    char buffer[PATH_MAX];
    if (!::realpath(Path::parent(path).c_str(), buffer)) return std::nullopt;
    return Path::join(buffer, Path::lastComponent(path));
}

bool removeAsAdmin(const std::vector<std::pair<std::string, std::string>>& queue,
                   const std::string& elevator) {
    std::vector<std::string> command{"/bin/rm", "-rf", "--one-file-system", "--"};
    for (const auto& [location, path] : queue)
        if (Safety::isAllowed(location)) command.push_back(path);
    if (command.size() == 4) return false;
    // An elevator that cannot even start asks nobody: the existence test then settles each path.
    const int status = Elevation::run(elevator, command);
    return status == 0 || status == -1;
}

// ---- Command runner ------------------------------------------------------------------------------------

using Clock = std::chrono::steady_clock;

int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return left > 1000000 ? 1000000 : int(left) + 1;
}

// The child's output pipe and its end, read as it fills so a talkative tool never blocks.
struct Child {
    pid_t pid = -1;
    int pidFd = -1;
    int outFd = -1;
    bool exited = false;
    bool eof = false;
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
                if (keep) data.append(buffer, size_t(n));
                if (size_t(n) < sizeof buffer) return;
                continue;
            }
            if (n == 0) eof = true;
            if (n < 0 && errno == EINTR) continue;
            return;
        }
    }

    // Reads output until `deadline`, or until the child ends (`untilExit`) or the pipe reaches its end.
    void pump(Clock::time_point deadline, bool untilExit, bool keep) {
        for (;;) {
            if (untilExit ? hasExited() : eof) return;
            const int wait = millisecondsUntil(deadline);
            if (wait == 0) return;
            pollfd fds[2];
            nfds_t count = 0;
            if (!eof) fds[count++] = {outFd, POLLIN, 0};
            const bool watchExit = untilExit && pidFd >= 0;
            if (watchExit) fds[count++] = {pidFd, POLLIN, 0};
            // Without a pidfd the end of the child is noticed by looking every 10 ms.
            const int slice = untilExit && pidFd < 0 ? std::min(wait, 10) : wait;
            const int ready = poll(fds, count, slice);
            if (ready < 0 && errno != EINTR) return;
            if (ready > 0 && !eof && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) readSome(keep);
        }
    }

    void signalGroup(int signal) const { kill(-pid, signal); }
};

} // namespace

namespace Deleter {

DeletionResult remove(const std::vector<DeletionEntry>& entries, bool allowAdmin,
                      const std::string& elevator) {
    DeletionResult result;
    struct Queued {
        DeletionEntry entry;
        std::string path;
    };
    std::vector<Queued> queue;

    for (const auto& entry : entries) {
        const Safety::Verdict verdict = Safety::check(entry.url);
        if (!verdict.allowed()) {
            result.failed.emplace_back(entry.url, verdict.reason);
            continue;
        }
        // The path the guard judged: standardised, so ".." means what it meant to the guard.
        const std::string path = Path::standardize(Path::fileLocation(entry.url).value_or(entry.url));
        if (!present(path)) {
            result.deleted.push_back(entry.url);
            continue;
        }
        const int error = Remover().remove(path);
        if (error == 0) {
            result.deleted.push_back(entry.url);
            result.freed += entry.size;
            continue;
        }
        std::optional<std::string> resolved;
        if (isPermission(error) && allowAdmin) resolved = resolvedForAdmin(path);
        if (resolved)
            queue.push_back({entry, *resolved});
        else
            result.failed.emplace_back(entry.url, describe(error));
    }

    if (!queue.empty()) {
        std::vector<std::pair<std::string, std::string>> request;
        request.reserve(queue.size());
        for (const auto& q : queue)
            request.emplace_back(q.entry.url, q.path);
        const bool succeeded = removeAsAdmin(request, elevator);
        for (const auto& q : queue) {
            if (!succeeded) {
                result.failed.emplace_back(q.entry.url, "Permiso de administrador denegado");
            } else if (present(q.path)) {
                result.failed.emplace_back(q.entry.url, "No se pudo borrar");
            } else {
                result.deleted.push_back(q.entry.url);
                result.freed += q.entry.size;
            }
        }
    }
    return result;
}

} // namespace Deleter

namespace Shell {

ShellResult run(const std::string& path, const std::vector<std::string>& args, double timeout) {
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

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return {-1, ""};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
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
    const int error = posix_spawn(&child.pid, path.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(out[1]);
    if (error != 0) {
        close(out[0]);
        return {-1, ""};
    }
    child.outFd = out[0];
    fcntl(child.outFd, F_SETFL, fcntl(child.outFd, F_GETFL) | O_NONBLOCK);
    // The raw call: glibc 2.36's <sys/pidfd.h> lacks C linkage for C++.
    child.pidFd = int(syscall(SYS_pidfd_open, child.pid, 0));

    const auto limit = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(timeout > 0 ? std::min(timeout, 1e9) : 0.0));
    child.pump(Clock::now() + limit, true, true);

    ShellResult result{-1, ""};
    if (child.hasExited()) {
        // The 2-second drain: a background process may hold the pipe open after the tool ends.
        child.pump(Clock::now() + std::chrono::seconds(2), false, true);
        int status = 0;
        pid_t reaped;
        while ((reaped = waitpid(child.pid, &status, 0)) < 0 && errno == EINTR) {
        }
        if (reaped == child.pid)
            result.status = WIFEXITED(status)     ? WEXITSTATUS(status)
                            : WIFSIGNALED(status) ? WTERMSIG(status)
                                                  : -1;
        if (child.eof) result.output = Text::fromUtf8Lossy(child.data);
    } else {
        child.signalGroup(SIGTERM);
        child.pump(Clock::now() + std::chrono::seconds(1), true, false);
        if (!child.hasExited()) {
            child.signalGroup(SIGKILL);
            child.pump(Clock::now() + std::chrono::seconds(1), true, false);
        } else {
            // The leader went; whatever of its group ignored the request goes now.
            child.signalGroup(SIGKILL);
        }
        if (child.hasExited()) {
            int status = 0;
            while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        // A child that outlives even the kill signal is left to the system.
    }
    close(child.outFd);
    if (child.pidFd >= 0) close(child.pidFd);
    return result;
}

std::optional<std::string> which(const std::string& name) {
    return which(name, {"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin"});
}

std::optional<std::string> which(const std::string& name, const std::vector<std::string>& folders) {
    for (const auto& folder : folders) {
        const std::string candidate = Path::join(folder, name);
        struct stat st {};
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

} // namespace Shell

DiskInfo DiskInfo::current(const std::string& volume) {
    struct statvfs vfs {};
    if (statvfs(volume.c_str(), &vfs) != 0) return {};
    return {int64_t(vfs.f_blocks) * int64_t(vfs.f_frsize), int64_t(vfs.f_bavail) * int64_t(vfs.f_frsize)};
}

namespace Permissions {

bool hasFullDiskAccess() {
    return hasFullDiskAccess(Home::url());
}

bool hasFullDiskAccess(const std::string& home) {
    // O_NONBLOCK: opening must never wait on whatever sits at that path.
    const std::string database = Path::join(home, "Library/Application Support/com.apple.TCC/TCC.db");
    if (const int fd = open(database.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) {
        close(fd);
        return true;
    }
    if (DIR* dir = opendir(Path::join(home, "Library/Safari").c_str())) {
        closedir(dir);
        return true;
    }
    return false;
}

void openFullDiskAccessSettings(const std::string& handler) {
    (void)Workspace::open("x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles",
                          handler);
}

} // namespace Permissions
