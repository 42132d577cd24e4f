#pragma once
// Descriptor-relative looks at the file system for walks that must not be led astray: the identity of an
// entry with its mount, a folder opened with no symbolic link anywhere on its path, and the mount table.
#include <cstdint>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace FileSystem {

struct Identity {
    mode_t type = 0; // S_IFDIR, S_IFREG, ... (S_IFMT bits only)
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t mount = 0;     // the mount id (0 where the kernel gives none)
    bool mountRoot = false; // the root of a mount, a bind mount of the same disk included
    bool operator==(const Identity&) const = default;
    [[nodiscard]] bool isFolder() const { return type == S_IFDIR; }
    // The same object on the same mount.
    [[nodiscard]] bool sameAs(const Identity& other) const {
        return device == other.device && inode == other.inode && mount == other.mount;
    }
};

// `name` relative to `folderFd`, a link itself and never an automount; an empty name is the descriptor's own
// object. Absent with errno set when it cannot be read.
[[nodiscard]] std::optional<Identity> identify(int folderFd, const char* name);

// Opens the folder at absolute `path` (O_PATH | O_DIRECTORY) refusing a symbolic link in any component,
// the last included (ELOOP). -1 with errno set on failure. The kernel resolves the path (openat2); where it
// cannot, or without `kernelResolves`, one component is opened at a time.
[[nodiscard]] int openFolderWithoutLinks(const std::string& path, bool kernelResolves = true);

// Whether a mount point lies at `path` or below it (the mount table of `mountTable`; mount points are
// compared as the table writes them, unescaped). An unreadable table answers yes.
[[nodiscard]] bool hasMountAtOrBelow(const std::string& path,
                                     const std::string& mountTable = "/proc/self/mountinfo");

} // namespace FileSystem
