#include "Platform/TempDir.h"

#include "Core/Format.h"
#include "Core/Safety.h"

#include <climits>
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
    // The guard knows which of the user's own folders must never be emptied: judged as written and as
    // resolved, so a link to the home folder is no way round.
    char real[PATH_MAX];
    if (!::realpath(env, real) || Safety::isKeptFolder(real) || Safety::isKeptFolder(Path::standardize(env)))
        return std::nullopt;
    return std::string(env);
}

} // namespace TempDir
