/*
 * Gives a forked child its own mount table and offers mounts to use inside it.
 */
#include "support/MountNamespace.h"

#include "support/ForkedChild.h"

#include <sched.h>
#include <sys/mount.h>

std::optional<std::string> inMountNamespace(const std::function<std::string()>& work) {
    return inForkedChild(
        [] {
            // A new namespace inherits shared propagation, so without the recursive private
            // remount the child's mounts could still spread to the host.
            return unshare(CLONE_NEWNS) == 0 &&
                   mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        },
        work);
}

bool mountTmpfs(const std::string& path, const std::string& size) {
    return mount("quon-test", path.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
}

bool bindMount(const std::string& source, const std::string& target) {
    return mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
}
