/*
 * Answers yes unconditionally; no folder is probed.
 */
#include "Platform/FullDiskAccess.h"

namespace FullDiskAccess {

bool granted() {
    return true;
}

} // namespace FullDiskAccess
