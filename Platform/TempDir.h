#pragma once
// The per-user temporary folder: $TMPDIR when it is a folder owned by the user and writable by no one
// else, and neither the home folder, a folder that holds it, nor one of the deletion guard's protected
// roots (its content is offered for cleaning wholesale); otherwise none (never the shared /tmp).
#include <optional>
#include <string>

namespace TempDir {
[[nodiscard]] std::optional<std::string> perUser();
} // namespace TempDir
