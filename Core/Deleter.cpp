#include "Core/Deleter.h"

#include "Core/Format.h"
#include "Platform/Workspace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace Deleter {
DeletionResult remove(const std::vector<DeletionEntry>& entries, bool allowAdmin, const std::string& elevator) {
    DeletionResult result;
    for (const auto& e : entries) result.failed.emplace_back(e.url, "No se pudo borrar");
    return result;
}
} // namespace Deleter

namespace Shell {
ShellResult run(const std::string& path, const std::vector<std::string>& args, double timeout) { return {}; }
std::optional<std::string> which(const std::string& name) {
    return which(name, {"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin"});
}
std::optional<std::string> which(const std::string& name, const std::vector<std::string>& folders) {
    for (const auto& folder : folders) {
        const std::string candidate = Path::join(folder, name);
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}
} // namespace Shell

DiskInfo DiskInfo::current(const std::string& volume) {
    struct statvfs vfs{};
    if (statvfs(volume.c_str(), &vfs) != 0) return {};
    return {int64_t(vfs.f_blocks) * int64_t(vfs.f_frsize), int64_t(vfs.f_bavail) * int64_t(vfs.f_frsize)};
}

namespace Permissions {
bool hasFullDiskAccess() {
    const std::string db = Home::path("Library/Application Support/com.apple.TCC/TCC.db");
    if (int fd = open(db.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) {
        close(fd);
        return true;
    }
    const std::string safari = Home::path("Library/Safari");
    if (DIR* dir = opendir(safari.c_str())) {
        closedir(dir);
        return true;
    }
    return false;
}
void openFullDiskAccessSettings() {
    (void)Workspace::open("x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles");
}
} // namespace Permissions
