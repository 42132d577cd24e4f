/*
 * Makes a uniquely named folder and fills it on request. The makers turn a relative name into a
 * full path, make its parents and create the entry, throwing on failure; the descriptor-based
 * chain and fileAt also reach places whose path is too long to name. The destructor empties the
 * tree through removeBelow and then removes the root, ignoring errors.
 */
#include "support/TempTree.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Removes everything below the open folder `top` through one descriptor at a time, climbing back with
// "..", so neither depth nor folders a test made read-only stop it.
void removeBelow(int top) {
    // The stack of frames stands for the path from the top folder to the one open in fd, so only
    // names are kept and deep trees don't use up descriptors.
    struct Frame {
        std::string name;                 // this folder's name in its parent
        std::vector<std::string> folders; // subfolders still to remove
    };
    // Unlinks the folder's other entries and lists its subfolders.
    const auto enter = [](int fd, std::string name) {
        ::fchmod(fd, 0700);
        // The name is needed after the climb back, when the folder is removed from its parent.
        Frame frame{std::move(name), {}};
        // closedir closes the descriptor it was given, so it gets a duplicate and fd stays usable.
        if (DIR* dir = ::fdopendir(::dup(fd))) {
            while (const dirent* e = ::readdir(dir)) {
                const std::string_view entry = e->d_name;
                if (entry == "." || entry == "..") continue;
                struct stat st {};
                // Links are not followed: a link to a folder is unlinked like a file and its
                // target stays untouched.
                if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
                    frame.folders.emplace_back(entry);
                else
                    ::unlinkat(fd, e->d_name, 0);
            }
            ::closedir(dir);
        }
        return frame;
    };
    int fd = ::dup(top);
    std::vector<Frame> stack;
    stack.push_back(enter(fd, {}));
    // For a/b/file below the top: the top lists a, a is entered and lists b, and entering b
    // unlinks the file. With b's list empty, the loop climbs to a and removes b, climbs to the top
    // and removes a, then pops the last frame and ends.
    while (!stack.empty()) {
        if (stack.back().folders.empty()) {
            const std::string name = std::move(stack.back().name);
            stack.pop_back();
            // This was the top folder's own frame; the caller removes that folder itself.
            if (stack.empty()) break;
            // The parent is opened through the child before the child is closed, as no path is
            // kept to find it again.
            const int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            if (up < 0) return;
            fd = up;
            ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
            continue;
        }
        const std::string name = std::move(stack.back().folders.back());
        stack.back().folders.pop_back();
        // An empty subfolder goes at once. Only one with entries is worth entering; after another
        // error it is skipped, and as its name has left the list the loop still ends.
        if (::unlinkat(fd, name.c_str(), AT_REMOVEDIR) == 0 || errno != ENOTEMPTY) continue;
        const int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) continue;
        ::close(fd);
        fd = sub;
        stack.push_back(enter(fd, name));
    }
    ::close(fd);
}

// Throws with the text of the current errno, so callers need no return after it.
void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

} // namespace

TempTree::TempTree() {
    // mkdtemp replaces the X's in place, so this must be a writable array.
    char pattern[] = "/tmp/quon-test-XXXXXX";
    if (!mkdtemp(pattern)) fail("mkdtemp");
    root_ = pattern;
}

TempTree::~TempTree() {
    // Folders a test made read-only (or unreadable) would stop the removal.
    chmod(root_.c_str(), 0700);
    const int top = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (top >= 0) {
        removeBelow(top);
        ::close(top);
    }
    ::rmdir(root_.c_str());
}

std::string TempTree::path(std::string_view relative) const {
    if (relative.empty()) return root_;
    std::string out = root_;
    // "a/b" and "/a/b" both name the same entry below the root.
    if (relative.front() != '/') out += '/';
    out += relative;
    return out;
}

void TempTree::makeParents(const std::string& full) const {
    std::error_code error;
    // An error is dropped here because the maker that follows fails on the missing parent and
    // reports it.
    std::filesystem::create_directories(std::filesystem::path(full).parent_path(), error);
}

std::string TempTree::file(std::string_view relative, int64_t allocated) const {
    const std::string full = path(relative);
    makeParents(full);
    const int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail("open " + full);
    if (allocated > 0 && posix_fallocate(fd, 0, allocated) != 0) {
        ::close(fd);
        fail("posix_fallocate " + full);
    }
    ::close(fd);
    return full;
}

std::string TempTree::write(std::string_view relative, std::string_view content) const {
    const std::string full = path(relative);
    makeParents(full);
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(content.data(), std::streamsize(content.size()));
    if (!out) fail("write " + full);
    return full;
}

std::string TempTree::folder(std::string_view relative) const {
    const std::string full = path(relative);
    std::error_code error;
    std::filesystem::create_directories(full, error);
    if (error) throw std::runtime_error("mkdir " + full + ": " + error.message());
    return full;
}

std::string TempTree::link(std::string_view relative, std::string_view target) const {
    const std::string full = path(relative);
    makeParents(full);
    // The target is stored as given and need not exist; the copy into a string supplies the ending
    // null that a string_view may lack.
    if (::symlink(std::string(target).c_str(), full.c_str()) != 0) fail("symlink " + full);
    return full;
}

std::string TempTree::program(std::string_view relative, const std::string& source) const {
    const std::string full = path(relative);
    makeParents(full);
    std::filesystem::copy_file(source, full, std::filesystem::copy_options::overwrite_existing);
    // Sets the execute bits whatever mode the copy received.
    if (::chmod(full.c_str(), 0755) != 0) fail("chmod " + full);
    return full;
}

std::string TempTree::fifo(std::string_view relative) const {
    const std::string full = path(relative);
    makeParents(full);
    if (::mkfifo(full.c_str(), 0644) != 0) fail("mkfifo " + full);
    return full;
}

std::string TempTree::read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool TempTree::exists(const std::string& path) {
    // lstat looks at the link itself, so a dangling one counts as present.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string TempTree::chain(std::string_view relative, int levels,
                            const std::function<void(int folder, int level)>& atEachLevel) const {
    const std::string top = folder(relative);
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fail("open " + top);
    // With levels at 3 this makes d, d/d and d/d/d, holding just the newest folder open; 0 makes
    // none.
    for (int level = 1; level <= levels; ++level) {
        // A "d" that is already there is reused, so a chain can be extended by a second call.
        if (::mkdirat(fd, "d", 0755) != 0 && errno != EEXIST) fail("mkdirat in " + top);
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        if (next < 0) fail("openat in " + top);
        fd = next;
        // The descriptor is only lent: the loop still uses it for the next level and closes it
        // afterwards.
        if (atEachLevel) atEachLevel(fd, level);
    }
    ::close(fd);
    return top;
}

void TempTree::fileAt(int folder, const char* name, int64_t allocated) {
    const int fd = ::openat(folder, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail(std::string("openat ") + name);
    if (allocated > 0 && posix_fallocate(fd, 0, allocated) != 0) {
        ::close(fd);
        fail(std::string("posix_fallocate ") + name);
    }
    ::close(fd);
}
