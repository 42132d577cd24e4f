#pragma once
// Running the tools: an argument list, never a shell line.
#include <optional>
#include <string>
#include <vector>

#include "Platform/Process.h"

struct ShellResult {
    int status = -1;
    std::string output;
    bool operator==(const ShellResult&) const = default;
};

namespace Shell {
inline constexpr const char* searchPath = Process::searchPath;
// Runs `path` with `args` (no shell), stdin and stderr on /dev/null, PATH fixed; (-1, "") when it cannot
// start, runs past `timeout` seconds or writes more than 16 MiB.
[[nodiscard]] ShellResult run(const std::string& path, const std::vector<std::string>& args,
                              double timeout = 60);
// First executable among /opt/homebrew/bin, /usr/local/bin, /usr/bin (folders are a seam for tests).
[[nodiscard]] std::optional<std::string> which(const std::string& name);
[[nodiscard]] std::optional<std::string> which(const std::string& name,
                                               const std::vector<std::string>& folders);
} // namespace Shell
