/*
 * Adapts Process::run to a plain status and text, and finds tools by trying folders in order. A
 * run that did not start or was cut off gives -1 and no text.
 */
#include "Core/Shell.h"

#include "Core/Format.h"

#include <sys/stat.h>
#include <unistd.h>

namespace Shell {

ShellResult run(const std::string& path, const std::vector<std::string>& args, double timeout) {
    Process::Options options;
    options.captureOutput = true;
    // No limit reads as "ends at once", as a zero time-out always has here.
    options.timeout = timeout > 0 ? timeout : 1e-9;
    // An exit code and a signal number share the status field: a tool killed by signal 15 reports
    // 15. Output whose end was not reached is left empty, while the status still stands.
    const Process::Result ran = Process::run(path, args, options);
    if (!ran.started || ran.timedOut) return {-1, ""};
    ShellResult result{-1, ""};
    if (ran.exitCode >= 0)
        result.status = ran.exitCode;
    else if (ran.signal > 0)
        result.status = ran.signal;
    if (ran.outputComplete) result.output = Text::fromUtf8Lossy(ran.output);
    return result;
}

std::optional<std::string> which(const std::string& name) {
    return which(name, {"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin"});
}

std::optional<std::string> which(const std::string& name, const std::vector<std::string>& folders) {
    for (const auto& folder : folders) {
        const std::string candidate = Path::join(folder, name);
        struct stat st {};
        // Folders carry execute bits too, hence the regular-file test; stat follows links, so a
        // linked tool counts.
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

} // namespace Shell
