#pragma once
// Opening locations and settings links with the desktop's handler (xdg-open), detached.
#include <string>

namespace Workspace {
inline constexpr const char* defaultHandler = "/usr/bin/xdg-open";
// Returns whether the handler could be started; callers that ignore the outcome may.
// `handler` is a seam for tests.
bool open(const std::string& urlOrPath, const std::string& handler = defaultHandler);
} // namespace Workspace
