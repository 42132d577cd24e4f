#pragma once
// Tests run as root, where permission bits stop nothing: this runs a piece of work as an ordinary user.
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

inline constexpr uid_t unprivilegedId = 65534; // nobody / nogroup

// Drops the calling process to uid and gid 65534 (for a forked child); false when it cannot.
bool dropToUnprivileged();

// Runs `work` in a forked child that has dropped to uid and gid 65534 and returns the text it returned;
// absent when the child could not drop its rights or did not end normally.
[[nodiscard]] std::optional<std::string> asUnprivileged(const std::function<std::string()>& work);
