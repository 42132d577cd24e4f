#pragma once
// Cached Full Disk Access flag and the privacy-guarded folders scanners must skip without it.
#include "Platform/FullDiskAccess.h"

#include <string_view>

namespace Privacy {
using Probe = bool (*)();
// Cached flag; the first read asks the platform once. Safe from any thread.
[[nodiscard]] bool hasFullDiskAccess();
// Asks again, stores and returns the answer (`probe` is a seam for tests).
bool refresh(Probe probe = FullDiskAccess::granted);
// Whether a scanner must skip this path (never while access is held).
[[nodiscard]] bool isGated(std::string_view path);
// Tests only: sets the cached flag without probing.
void setCachedForTesting(bool granted);
} // namespace Privacy
