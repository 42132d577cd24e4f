#include "Core/Deleter.h"

#include "Core/FileSystem.h"
#include "Core/Format.h"
#include "Core/Remover.h"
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

// pkexec's statuses for a dismissed prompt and for a request not authorised.
constexpr int elevatorCancelled = 126;
constexpr int elevatorRefused = 127;

std::string describe(int error) {
    char buffer[256];
    return strerror_r(error, buffer, sizeof buffer); // the system's own (localised) description
}

bool isPermission(int error) {
    return error == EACCES || error == EPERM;
}

// Present unless the file system says there is nothing there; a dangling link is present. Looked at through
// a parent reached without links, as the removal will reach it.
bool present(const std::string& path) {
    const int parent = FileSystem::openFolderWithoutLinks(Path::parent(path));
    if (parent < 0) return errno != ENOENT && errno != ENOTDIR;
    const bool there = FileSystem::identify(parent, Path::lastComponent(path).c_str()).has_value() ||
                       (errno != ENOENT && errno != ENOTDIR);
    ::close(parent);
    return there;
}

// One request for every queued path: Quon's own removal program, which judges each path again, as root.
// The answer is the elevator's status; refused when the guard lets none of them through, -1 when there is
// no program to ask for.
int removeAsAdmin(const std::vector<std::string>& paths, const std::string& elevator,
                  const std::string& remover) {
    std::vector<std::string> command{remover, "--"};
    for (const auto& path : paths)
        if (Safety::isAllowed(path)) command.push_back(path);
    if (command.size() == 2) return elevatorRefused;
    // Without the program nobody can be asked; the existence test then settles each path.
    if (remover.empty() || remover.front() != '/' || ::access(remover.c_str(), X_OK) != 0) return -1;
    return Elevation::run(elevator, command);
}

} // namespace

namespace Deleter {

std::string removalProgram() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return Path::join(Path::parent(std::string_view(buffer, size_t(n))), "quon-remove");
}

DeletionResult remove(const std::vector<DeletionEntry>& entries, bool allowAdmin, const std::string& elevator,
                      const std::string& remover) {
    DeletionResult result;
    struct Queued {
        DeletionEntry entry;
        std::string path;
    };
    std::vector<Queued> queue;

    for (const auto& entry : entries) {
        const Safety::Judgement judged = Safety::judge(entry.url);
        if (!judged.verdict.allowed()) {
            result.failed.emplace_back(entry.url, judged.verdict.reason);
            continue;
        }
        // What the guard judged is what goes: its real parent, reached with no link, and the last component.
        const std::string& path = judged.path;
        if (!present(path)) {
            result.deleted.push_back(entry.url);
            continue;
        }
        const int error = Remover::remove(path);
        if (error == 0) {
            result.deleted.push_back(entry.url);
            result.freed += entry.size;
            continue;
        }
        // Administrator rights can pass folders the user cannot: only a path whose parent the guard resolved
        // goes there, and never one holding a mount, which the removal would not enter anyway.
        if (isPermission(error) && allowAdmin && judged.resolved) {
            if (FileSystem::hasMountAtOrBelow(path))
                result.failed.emplace_back(entry.url, describe(EXDEV));
            else
                queue.push_back({entry, path});
            continue;
        }
        result.failed.emplace_back(entry.url, describe(error));
    }

    if (!queue.empty()) {
        std::vector<std::string> paths;
        paths.reserve(queue.size());
        for (const auto& q : queue)
            paths.push_back(q.path);
        // Only a refused or cancelled prompt fails the whole queue; after anything else each path tells.
        const int status = removeAsAdmin(paths, elevator, remover);
        const bool refused = status == elevatorCancelled || status == elevatorRefused;
        for (const auto& q : queue) {
            if (refused) {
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
