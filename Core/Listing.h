#pragma once
// Folder listing and kind tests shared by the scanners and the application catalogue. Kinds come from
// lstat, so a link is never taken for what it points to.
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace Listing {

// Entry names of the open folder `fd`, which this takes over and closes, in the order of `names`; absent
// when it cannot be read.
[[nodiscard]] inline std::optional<std::vector<std::string>> namesOf(int fd) {
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<std::string> out;
    while (const dirent* e = ::readdir(dir)) {
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
        out.emplace_back(n);
    }
    ::closedir(dir);
    std::sort(out.begin(), out.end());
    return out;
}

// Entry names of a folder, hidden ones included, in byte order so that first-match rules and ties
// are the same on every run; absent when the folder cannot be listed.
[[nodiscard]] inline std::optional<std::vector<std::string>> names(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    return namesOf(fd);
}

[[nodiscard]] inline std::optional<struct stat> linkStatus(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return st;
}

// A real folder, not a link to one.
[[nodiscard]] inline bool isDirectory(const std::string& path) {
    auto st = linkStatus(path);
    return st && S_ISDIR(st->st_mode);
}

[[nodiscard]] inline bool isSymbolicLink(const std::string& path) {
    auto st = linkStatus(path);
    return st && S_ISLNK(st->st_mode);
}

[[nodiscard]] inline bool hasSuffix(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace Listing
