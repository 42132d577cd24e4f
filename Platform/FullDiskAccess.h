#pragma once
// The system's protection of the user's private folders (Full Disk Access on a Mac).

namespace FullDiskAccess {
// Whether this program may read the user's privacy-guarded folders. Linux guards none of them: the user's
// own processes read Desktop, Documents, Downloads, Music and the Trash, so the answer is yes and nothing
// is gated. On a Mac the answer is the probe Permissions::hasFullDiskAccess (the privacy database, else the
// Safari folder), which stays tested on a fixture home.
[[nodiscard]] bool granted();
} // namespace FullDiskAccess
