#pragma once
// Opening the program at login: the XDG autostart entry ~/.config/autostart/quon.desktop.
#include <string>

namespace LoginItem {

// quon.desktop in the autostart folder of the user's configuration ($XDG_CONFIG_HOME, else ~/.config).
[[nodiscard]] std::string defaultFile();
// The running program's executable.
[[nodiscard]] std::string ownProgram();

// The entry exists, starts `program` and does not hide itself (Hidden=true).
[[nodiscard]] bool isEnabled(const std::string& file = defaultFile(),
                             const std::string& program = ownProgram());

struct Outcome {
    bool ok = false;
    std::string error; // the system's description when not ok
    bool operator==(const Outcome&) const = default;
};
// Writes the entry for `program`, atomically: a reader sees the old entry or the new one, never a part.
Outcome registerItem(const std::string& file = defaultFile(), const std::string& program = ownProgram());
// Removes the entry; one that is not there is no failure.
Outcome unregisterItem(const std::string& file = defaultFile());

} // namespace LoginItem
