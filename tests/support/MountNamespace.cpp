#include "support/MountNamespace.h"

#include "support/ForkedChild.h"

#include <sched.h>
#include <sys/mount.h>

std::optional<std::string> inMountNamespace(const std::function<std::string()>& work) {
    return inForkedChild(
        [] {
            return unshare(CLONE_NEWNS) == 0 &&
                   mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        },
        work);
}

bool mountTmpfs(const std::string& path) {
    return mount("quon-test", path.c_str(), "tmpfs", 0, "size=16m") == 0;
}
