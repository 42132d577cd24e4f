#include "support/TempTree.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int makeWritable(const char* path, const struct stat* st, int type, FTW*) {
    if (type == FTW_D || type == FTW_DNR || type == FTW_DP) chmod(path, 0700);
    return 0;
}

void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

} // namespace

TempTree::TempTree() {
    char pattern[] = "/tmp/quon-test-XXXXXX";
    if (!mkdtemp(pattern)) fail("mkdtemp");
    root_ = pattern;
}

TempTree::~TempTree() {
    // Folders a test made read-only (or unreadable) would stop the removal.
    chmod(root_.c_str(), 0700);
    nftw(root_.c_str(), makeWritable, 16, FTW_PHYS);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::string TempTree::path(std::string_view relative) const {
    if (relative.empty()) return root_;
    std::string out = root_;
    if (relative.front() != '/') out += '/';
    out += relative;
    return out;
}

void TempTree::makeParents(const std::string& full) const {
    std::error_code error;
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
    if (::symlink(std::string(target).c_str(), full.c_str()) != 0) fail("symlink " + full);
    return full;
}

std::string TempTree::program(std::string_view relative, const std::string& source) const {
    const std::string full = path(relative);
    makeParents(full);
    std::filesystem::copy_file(source, full, std::filesystem::copy_options::overwrite_existing);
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
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}
