#pragma once
// Administrator rights: one polkit prompt per request, the command passed as an argument list.
#include <string>
#include <vector>

namespace Elevation {
// Runs `elevator` (pkexec) with `command` as its arguments, never through a shell line. Returns the exit
// status; 126/127 from pkexec mean the prompt was dismissed or not authorised; -1 when it cannot start.
[[nodiscard]] int run(const std::string& elevator, const std::vector<std::string>& command);
} // namespace Elevation
