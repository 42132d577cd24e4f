// quon-remove: the administrator's half of the deleter, started by pkexec as root with the paths the user
// could not remove ("quon-remove -- PATH..."). It trusts nothing it is handed: each path is judged again by
// the guard for the user who asked (PKEXEC_UID and that user's home), must be exactly the path the guard
// judges (no link on the way), may hold no mount, and goes with the deleter's own walker.
// Exit status: 0 when every path is gone, 1 when one is left, 2 when the request itself is malformed; never
// pkexec's own 126 and 127.
#include "Core/FileSystem.h"
#include "Core/Remover.h"
#include "Core/Safety.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace {

// The user pkexec acted for; the caller itself when not started through pkexec.
std::optional<uid_t> invokingUser() {
    const char* text = std::getenv("PKEXEC_UID");
    if (!text) return getuid();
    if (!*text || std::strspn(text, "0123456789") != std::strlen(text) || std::strlen(text) > 9)
        return std::nullopt;
    return uid_t(std::strtoul(text, nullptr, 10));
}

std::optional<std::string> homeOf(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
        found->pw_dir[0] != '/')
        return std::nullopt;
    return std::string(found->pw_dir);
}

bool removeJudged(const std::string& path) {
    const Safety::Judgement judged = Safety::judge(path);
    if (!judged.verdict.allowed() || !judged.resolved || judged.path != path) return false;
    if (FileSystem::hasMountAtOrBelow(path)) return false;
    const int error = Remover::remove(path);
    return error == 0 || error == ENOENT;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--") != 0) return 2;
    const auto uid = invokingUser();
    const auto home = uid ? homeOf(*uid) : std::nullopt;
    if (!home) return 2;
    // The guard reads the home folder once, on its first check: the asking user's, not root's. Root's own
    // temporary folder is nothing of the user's.
    if (setenv("HOME", home->c_str(), 1) != 0) return 2;
    unsetenv("TMPDIR");
    int status = 0;
    for (int i = 2; i < argc; ++i)
        if (!removeJudged(argv[i])) status = 1;
    return status;
}
