#pragma once
// Cached Full Disk Access flag and the privacy-guarded folders scanners must skip without it.
#include <string_view>

namespace Privacy {
// Cached flag; the first read probes once. Safe from any thread.
[[nodiscard]] bool hasFullDiskAccess();
// Probes again, stores and returns the answer.
bool refresh();
// Whether a scanner must skip this path (never while access is held).
[[nodiscard]] bool isGated(std::string_view path);
// Tests only: sets the cached flag without probing.
void setCachedForTesting(bool granted);
} // namespace Privacy
