/*
 * Groups and gid are dropped before the uid, because after setuid the process may no longer change
 * them.
 */
#include "support/Unprivileged.h"

#include "support/ForkedChild.h"

#include <grp.h>
#include <unistd.h>

bool dropToUnprivileged() {
    return setgroups(0, nullptr) == 0 && setgid(unprivilegedId) == 0 && setuid(unprivilegedId) == 0;
}

std::optional<std::string> asUnprivileged(const std::function<std::string()>& work) {
    return inForkedChild(dropToUnprivileged, work);
}
