#pragma once
// Shell text run with administrator rights, and the quoting of every value placed in such text.
#include <string>
#include <string_view>

// `text` as one single-quoted POSIX shell word ("it's" -> 'it'\''s', "" -> '').
[[nodiscard]] std::string shellQuote(std::string_view text);

namespace Admin {
inline constexpr const char* defaultElevator = "/usr/bin/pkexec";
// Blocking: runs `command` as root through `elevator` /bin/sh -c COMMAND, the text one argument, one
// prompt per call. True only when the shell ended with status 0; a refused or cancelled prompt, or a text
// holding a NUL (which would cut it short), gives false. Call it off the main thread.
[[nodiscard]] bool run(const std::string& command, const std::string& elevator = defaultElevator);
} // namespace Admin
