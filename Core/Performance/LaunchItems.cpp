/*
 * Lists the launchd agents and daemons defined in three folders, and switches or removes them.
 * Loading first asks launchctl which labels are disabled and which are loaded, then turns each
 * readable property list into an item by combining that state with the file's own keys and the
 * installed applications. Changes go to launchctl directly for the user's own items and through
 * one elevated shell command for those that need an administrator. Items are snapshots, so a
 * change shows only after loading again.
 */
#include "Core/Performance/LaunchItems.h"

#include "Core/Deleter.h"
#include "Core/Format.h"
#include "Core/Listing.h"
#include "Core/PropertyList.h"
#include "Core/Shell.h"

#include <unistd.h>

namespace {

using Scope = LaunchItem::Scope;

bool contains(std::string_view text, std::string_view what) {
    return text.find(what) != std::string_view::npos;
}

// The launchd domain of the user's login session; for user id 1000 it is "gui/1000".
std::string guiDomain() {
    return "gui/" + std::to_string(::getuid());
}

std::map<std::string, bool> disabledLabels(const std::string& launchctl, const std::string& domain) {
    return LaunchItems::parseDisabled(Shell::run(launchctl, {"print-disabled", domain}, 5).output);
}

// "Program", else the first of "ProgramArguments" when that list holds only strings.
std::string programOf(plist_t root) {
    if (auto program = PropertyList::string(root, "Program")) return *program;
    plist_t arguments = plist_dict_get_item(root, "ProgramArguments");
    // An empty result means that no program is known; readFolder then takes the name and
    // application from the label.
    if (!arguments || plist_get_node_type(arguments) != PLIST_ARRAY) return {};
    const uint32_t count = plist_array_get_size(arguments);
    if (count == 0) return {};
    for (uint32_t i = 0; i < count; ++i)
        if (!PropertyList::string(plist_array_get_item(arguments, i))) return {};
    return *PropertyList::string(plist_array_get_item(arguments, 0));
}

// Read once per load and shared by the three folders, so launchctl is not started again for each
// item. In both maps true means disabled.
struct ServiceState {
    std::map<std::string, bool> guiDisabled, systemDisabled;
    std::set<std::string> loaded;
};

void readFolder(const std::string& folder, Scope scope, const ServiceState& state,
                const std::vector<Naming::InstalledBundle>& registry, std::vector<LaunchItem>& out) {
    const auto names = Listing::names(folder);
    if (!names) return;
    // User and agent items both run in the user's login session, so both are looked up in the gui
    // records; only daemons belong to the system domain.
    const auto& disabled = scope == Scope::daemon ? state.systemDisabled : state.guiDisabled;
    for (const auto& entry : *names) {
        if (!Listing::hasSuffix(entry, ".plist")) continue;
        const std::string url = Path::join(folder, entry);
        // Links are followed: service managers of packages link their property lists into these folders.
        const auto root = PropertyList::read(url, LaunchItems::maxPlistBytes, true);
        if (!root || plist_get_node_type(root.get()) != PLIST_DICT) continue;

        LaunchItem item;
        item.url = url;
        item.scope = scope;
        // Without a "Label" key the file name serves: "com.acme.tool.plist" gives "com.acme.tool".
        item.label = PropertyList::string(root.get(), "Label")
                         .value_or(entry.substr(0, entry.size() - std::string_view(".plist").size()));
        item.program = programOf(root.get());
        const auto record = disabled.find(item.label);
        // A launchctl record overrides the file's "Disabled" key, which counts only when there is
        // no record. With neither, the item is enabled.
        const bool off = record != disabled.end()
                             ? record->second
                             : PropertyList::boolean(root.get(), "Disabled").value_or(false);
        item.isEnabled = !off;
        item.isLoaded = state.loaded.count(item.label) > 0;

        // The first ".app/" is used, so a helper nested in another bundle is credited to the outer
        // one: "/Applications/Foo.app/Contents/MacOS/foo" gives "/Applications/Foo.app" and the
        // name "Foo".
        const size_t inBundle = item.program.find(".app/");
        const Naming::Resolved resolved = Naming::resolve(item.label, registry);
        if (inBundle != std::string::npos) {
            item.appURL = item.program.substr(0, inBundle) + ".app";
            item.name = Naming::applicationName(*item.appURL);
        } else {
            item.appURL = resolved.appURL;
            item.name = resolved.name;
        }
        out.push_back(std::move(item));
    }
}

} // namespace

std::string_view scopeName(LaunchItem::Scope scope) {
    switch (scope) {
    case Scope::user:
        return "Tu usuario";
    case Scope::agent:
        return "Todos los usuarios";
    case Scope::daemon:
        return "Sistema";
    }
    return "";
}

namespace LaunchItems {

// Labels end up in launchctl targets such as "system/LABEL", so only ASCII letters, digits, ".",
// "-" and "_" pass. A "/" would alter the target's structure.
bool isValidLabel(std::string_view label) {
    if (label.empty() || contains(label, "..")) return false;
    for (char c : label) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '.' && c != '-' && c != '_') return false;
    }
    return true;
}

std::map<std::string, bool> parseDisabled(std::string_view output) {
    std::map<std::string, bool> out;
    for (std::string_view line : Text::split(output, '\n')) {
        // An indented line such as "com.acme.tool" => disabled splits at the quotes into the
        // indent, the label and the rest, which is why the label is piece 1 and at least three
        // pieces are needed. A line with neither word is stored as false, and that too overrides
        // the property list.
        const auto parts = Text::split(line, '"');
        if (parts.size() <= 2) continue;
        out[std::string(parts[1])] = contains(line, "disabled") || contains(line, "true");
    }
    return out;
}

std::set<std::string> parseLoaded(std::string_view output) {
    std::set<std::string> out;
    const auto lines = Text::split(output, '\n');
    // The label is the last tab-separated column: "412", "0", "com.acme.tool" yields
    // "com.acme.tool". Empty output has no lines, so the loop does not run.
    for (size_t i = 1; i < lines.size(); ++i) // the first line is the column header
        if (const auto parts = Text::split(lines[i], '\t'); !parts.empty()) out.emplace(parts.back());
    return out;
}

std::vector<LaunchItem> load(const Locations& where) {
    ServiceState state;
    state.guiDisabled = disabledLabels(where.launchctl, guiDomain());
    state.systemDisabled = disabledLabels(where.launchctl, "system");
    state.loaded = parseLoaded(Shell::run(where.launchctl, {"list"}, 5).output);
    const auto& registry = where.registry ? *where.registry : Naming::installed();

    std::vector<LaunchItem> out;
    readFolder(where.userFolder, Scope::user, state, registry, out);
    readFolder(where.agentFolder, Scope::agent, state, registry, out);
    readFolder(where.daemonFolder, Scope::daemon, state, registry, out);
    // Sorting follows the reading of all folders and is stable, so items of equal name stay in the
    // order user, agent, daemon.
    Naming::sortByName(out, [](const LaunchItem& item) -> const std::string& { return item.name; });
    return out;
}

bool setEnabled(const LaunchItem& item, bool enabled, const Locations& where) {
    if (!isValidLabel(item.label)) return false;
    if (item.needsAdmin()) {
        // The switch's own status decides; the load or unload after it may fail harmlessly (already
        // loaded, not loaded).
        const std::string label = shellQuote(item.label);
        // `rc` becomes 1 only when the first launchctl call fails, and the shell exits with it
        // whatever the second call does. Both calls share one command so that a single prompt
        // covers them.
        const std::string text = enabled ? "rc=0; /bin/launchctl enable system/" + label +
                                               " || rc=1; /bin/launchctl bootstrap system " +
                                               shellQuote(item.url) + " 2>/dev/null; exit $rc"
                                         : "rc=0; /bin/launchctl disable system/" + label +
                                               " || rc=1; /bin/launchctl bootout system/" + label +
                                               " 2>/dev/null; exit $rc";
        return Admin::run(text, where.elevator);
    }
    const std::string domain = guiDomain();
    const std::string target = domain + "/" + item.label;
    // The switch comes before the load because launchd refuses to bootstrap a service that is
    // still disabled. Only the switch's status is returned.
    const bool switched = Shell::run(where.launchctl, {enabled ? "enable" : "disable", target}).status == 0;
    if (enabled)
        (void)Shell::run(where.launchctl, {"bootstrap", domain, item.url});
    else
        (void)Shell::run(where.launchctl, {"bootout", target});
    return switched;
}

// Unloads the service first, so that it does not keep running after its property list is gone. The
// unload's outcome is ignored, and a label that fails the check merely skips it; the result tells
// only whether the file was deleted.
bool remove(const LaunchItem& item, const Locations& where) {
    if (isValidLabel(item.label)) {
        if (item.needsAdmin())
            (void)Admin::run("/bin/launchctl bootout system/" + shellQuote(item.label) + " 2>/dev/null; true",
                             where.elevator);
        else
            (void)Shell::run(where.launchctl, {"bootout", guiDomain() + "/" + item.label});
    }
    return !Deleter::remove({{item.url, 0}}, true, where.elevator).deleted.empty();
}

void openLoginItemsSettings(const std::string& handler) {
    (void)Workspace::open("x-apple.systempreferences:com.apple.LoginItems-Settings.extension", handler);
}

} // namespace LaunchItems
