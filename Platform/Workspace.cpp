#include "Platform/Workspace.h"

#include "Platform/Process.h"

namespace Workspace {

bool open(const std::string& urlOrPath, const std::string& handler) {
    // Detached: the handler outlives the request and is reaped by us, never left a zombie.
    Process::Options options;
    options.detached = true;
    return Process::run(handler, {urlOrPath}, options).started;
}

} // namespace Workspace
