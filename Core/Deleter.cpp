#include "Core/Deleter.h"

#include "Core/Format.h"
#include "Core/Safety.h"
#include "Platform/Elevation.h"
#include "Platform/Workspace.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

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
