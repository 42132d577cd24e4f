#include "Platform/Elevation.h"

#include "Platform/Process.h"

namespace Elevation {

int run(const std::string& elevator, const std::vector<std::string>& command) {
    // An argument list all the way: no shell ever sees the paths. No time-out: a person answers the prompt.
    const Process::Result ran = Process::run(elevator, command);
    if (!ran.started) return -1;
    // Killed by a signal: the shell's 128 + signal, never the "could not start" -1.
    if (ran.signal > 0) return 128 + ran.signal;
    return ran.exitCode;
}

} // namespace Elevation
