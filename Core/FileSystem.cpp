/*
 * Wraps the Linux calls that tell a walk exactly which object it stands on. openFolderWithoutLinks
 * yields a path-only descriptor, which the caller owns and must close, and identify can then
 * examine that descriptor or an entry relative to it. hasMountAtOrBelow works apart from both, on
 * the text of the mount table. The first two report a failure's cause through errno; the last has
 * only yes or no.
 */
#include "Core/FileSystem.h"

#include "Core/Format.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <linux/openat2.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Mount points in the table are octal-escaped (space, tab, newline, backslash).
std::string unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // "\040" becomes 4 * 8 = 32, a space. A backslash without three octal digits behind it is
        // copied as it is.
        if (text[i] == '\\' && i + 3 < text.size() &&
            text.substr(i + 1, 3).find_first_not_of("01234567") == std::string_view::npos) {
            out += char((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// One component at a time, for kernels without openat2.
int openByComponents(const std::string& path) {
    int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    size_t at = 0;
    // Each component is opened relative to the folder before it, which is then closed, so one
    // descriptor is left at the end. "/home//user/" opens "home" and "user"; the trailing slash
    // leaves an empty name, which ends the loop.
    while (at < path.size()) {
        while (at < path.size() && path[at] == '/')
            ++at;
        const size_t end = path.find('/', at);
        const std::string name = path.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? path.size() : end;
        if (name.empty()) break;
        const int next = ::openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Saved at once, because fstatat and close below may overwrite errno.
        int error = errno;
        if (next < 0) {
            // O_PATH with O_NOFOLLOW reports a link as "not a folder"; say what it is.
            struct stat st {};
            if (error == ENOTDIR && ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(st.st_mode))
                error = ELOOP;
            ::close(fd);
            errno = error;
            return -1;
        }
        ::close(fd);
        fd = next;
    }
    return fd;
}

} // namespace

namespace FileSystem {

std::optional<Identity> identify(int folderFd, const char* name) {
    struct statx stx {};
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name ? 0 : AT_EMPTY_PATH);
    if (::statx(folderFd, name, flags, STATX_TYPE | STATX_INO | STATX_MNT_ID, &stx) != 0) return std::nullopt;
    Identity id;
    id.type = stx.stx_mode & S_IFMT;
    id.device = makedev(stx.stx_dev_major, stx.stx_dev_minor);
    id.inode = stx.stx_ino;
    // With 0 on both sides, sameAs in effect compares device and inode alone.
    id.mount = (stx.stx_mask & STATX_MNT_ID) ? stx.stx_mnt_id : 0;
    id.mountRoot =
        (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    return id;
}

int openFolderWithoutLinks(const std::string& path, bool kernelResolves) {
    if (path.empty() || path.front() != '/') {
        errno = EINVAL;
        return -1;
    }
    if (!kernelResolves) return openByComponents(path);
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS; // glibc 2.36 has no wrapper
    const int fd = int(::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how));
    // Only ENOSYS, a kernel without openat2, leads to the fallback; ELOOP and other errors go to
    // the caller as they are.
    if (fd >= 0 || errno != ENOSYS) return fd;
    return openByComponents(path);
}

bool hasMountAtOrBelow(const std::string& path, const std::string& mountTable) {
    std::ifstream table(mountTable);
    if (!table) return true;
    // "id parent major:minor root mount-point options ..."
    for (std::string line; std::getline(table, line);) {
        // Skips four fields: in "36 25 8:1 / /mnt/usb rw" `at` stops at "/mnt/usb". The line is
        // split before unescaping, since an unescaped space in a mount point would look like the
        // end of the field.
        size_t at = 0;
        for (int field = 0; field < 4 && at != std::string::npos; ++field) {
            at = line.find(' ', at);
            if (at != std::string::npos) ++at;
        }
        if (at == std::string::npos) continue;
        const size_t end = line.find(' ', at);
        const std::string point = unescape(std::string_view(line).substr(at, end - at));
        if (Path::isInside(point, path)) return true;
    }
    return false;
}

} // namespace FileSystem
