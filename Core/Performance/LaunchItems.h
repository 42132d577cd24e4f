#pragma once
// Launch agents and daemons: the property lists of the three launch folders, the service manager's state
// for them, switching them on and off, and removing them.
#include "Core/Format.h"
#include "Core/Naming.h"
#include "Core/Performance/Admin.h"
#include "Platform/Workspace.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct LaunchItem {
    enum class Scope { user, agent, daemon };

    std::string url;     // the property-list file
    std::string label;   // "Label", else the file name less ".plist"
    std::string program; // "Program", else the first of "ProgramArguments", else empty
    Scope scope = Scope::user;
    bool isEnabled = true;
    bool isLoaded = false;
    std::string name;                  // the owning application's name, else one made from the label
    std::optional<std::string> appURL; // the owning application bundle

    [[nodiscard]] const std::string& id() const { return url; }
    [[nodiscard]] bool needsAdmin() const { return scope == Scope::daemon; }
    bool operator==(const LaunchItem&) const = default;
};

// The scope as the user sees it: "Tu usuario", "Todos los usuarios", "Sistema".
[[nodiscard]] std::string_view scopeName(LaunchItem::Scope scope);

namespace LaunchItems {

// Where the items and the tools are; the defaults are the real ones.
struct Locations {
    std::string userFolder = Home::path("Library/LaunchAgents");
    std::string agentFolder = "/Library/LaunchAgents";
    std::string daemonFolder = "/Library/LaunchDaemons";
    std::string launchctl = "/bin/launchctl";
    std::string elevator = Admin::defaultElevator;
    // The application registry for naming labels; absent: Naming::installed().
    std::optional<std::vector<Naming::InstalledBundle>> registry;
};

// Property lists larger than this are not read.
inline constexpr int64_t maxPlistBytes = 1024 * 1024;

// A label the service manager could hold: letters, digits, ".", "-" and "_", never empty or "..". Only such
// a label is ever placed in a command (an empty one would act on a whole domain).
[[nodiscard]] bool isValidLabel(std::string_view label);

// `launchctl print-disabled` output -> label -> disabled.
[[nodiscard]] std::map<std::string, bool> parseDisabled(std::string_view output);
// `launchctl list` output -> the loaded labels.
[[nodiscard]] std::set<std::string> parseLoaded(std::string_view output);

// Blocking: the three folders with the service manager's state, sorted by name.
[[nodiscard]] std::vector<LaunchItem> load(const Locations& where = {});
// Blocking: enable and load, or disable and unload, the job; true when the switch itself succeeded. A
// daemon asks for administrator rights. An invalid label gives false and runs nothing.
[[nodiscard]] bool setEnabled(const LaunchItem& item, bool enabled, const Locations& where = {});
// Blocking: stops the job (result ignored; nothing runs for an invalid label), then deletes the property
// list through the deleter with its administrator fallback; true when it is gone.
[[nodiscard]] bool remove(const LaunchItem& item, const Locations& where = {});
// Opens the login-items settings; the outcome is ignored.
void openLoginItemsSettings(const std::string& handler = Workspace::defaultHandler);

} // namespace LaunchItems
