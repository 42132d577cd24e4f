#pragma once
// The deleter, volume figures and the Full Disk Access probe.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Core/Shell.h"
#include "Platform/Workspace.h"

struct DeletionResult {
    int64_t freed = 0;
    std::vector<std::string> deleted;
    std::vector<std::pair<std::string, std::string>> failed; // (location, reason)
    bool operator==(const DeletionResult&) const = default;
};

struct DeletionEntry {
    std::string url;  // absolute path
    int64_t size = 0; // bytes on disk measured by the caller
    bool operator==(const DeletionEntry&) const = default;
};

namespace Deleter {
// Quon's own removal program, beside the running program's executable ("" when that cannot be read).
[[nodiscard]] std::string removalProgram();
// Blocking: guard first, then direct removal, then one administrator request for the permission failures.
// `elevator` is the administrator helper (pkexec) and `remover` the program it runs; tests pass others.
[[nodiscard]] DeletionResult remove(const std::vector<DeletionEntry>& entries, bool allowAdmin = true,
                                    const std::string& elevator = "/usr/bin/pkexec",
                                    const std::string& remover = removalProgram());
} // namespace Deleter

struct DiskInfo {
    int64_t total = 0;
    int64_t available = 0;
    [[nodiscard]] int64_t used() const { return total - available > 0 ? total - available : 0; }
    [[nodiscard]] double fraction() const { return total < 1 ? 0.0 : double(used()) / double(total); }
    bool operator==(const DiskInfo&) const = default;
    // statvfs of "/" (the volume path is a seam for tests).
    [[nodiscard]] static DiskInfo current(const std::string& volume = "/");
};

namespace Permissions {
// The probe: the user's privacy database opens read-only, else the Safari folder lists.
[[nodiscard]] bool hasFullDiskAccess();
[[nodiscard]] bool hasFullDiskAccess(const std::string& home);
// Opens the Full Disk Access settings link; the outcome is ignored (`handler` is a seam for tests).
void openFullDiskAccessSettings(const std::string& handler = Workspace::defaultHandler);
} // namespace Permissions
