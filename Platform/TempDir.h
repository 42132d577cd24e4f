#pragma once
// The per-user temporary folder: $TMPDIR when it is a folder owned by the user and writable by no one
// else; otherwise none (never the shared /tmp).
#include <optional>
#include <string>

namespace TempDir {
[[nodiscard]] std::optional<std::string> perUser();
} // namespace TempDir
