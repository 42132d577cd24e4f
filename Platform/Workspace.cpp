#include "Platform/Workspace.h"
namespace Workspace {
bool open(const std::string& urlOrPath) { return false; }
} // namespace Workspace
