#pragma once
// Opening locations and settings links with the desktop's handler (xdg-open), detached.
#include <string>

namespace Workspace {
// Returns whether the handler could be started; callers that ignore the outcome may.
bool open(const std::string& urlOrPath);
} // namespace Workspace
