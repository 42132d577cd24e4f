#include "Platform/TempDir.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace TempDir {

std::optional<std::string> perUser() {
    const char* env = std::getenv("TMPDIR");
    if (!env || env[0] != '/') return std::nullopt;
    struct stat st {};
    if (stat(env, &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    // A shared folder such as /tmp is never the user's own.
    if (st.st_uid != geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return std::nullopt;
    return std::string(env);
}

} // namespace TempDir
