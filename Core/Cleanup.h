#pragma once
// Cleanup records, the catalogue of 18 categories, and the folder and tool scanners behind them.
#include "Core/Colors.h"
#include "Core/Format.h"
#include "Platform/TempDir.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// One thing a scan found that cleaning can delete or act on.
struct CleanItem {
    // Delete the file or folder at `url` (an absolute path) through the deletion road.
    struct Remove {
        std::string url;
        bool operator==(const Remove&) const = default;
    };
    // Run `executable` with `arguments`, each a separate argument, never through a shell.
    struct Command {
        std::string executable;
        std::vector<std::string> arguments;
        bool operator==(const Command&) const = default;
    };
    using Action = std::variant<Remove, Command>;

    std::string id; // the path of a Remove; a scanner-made key of a Command ("sim-…", "rt-…", "docker-prune")
    std::string name;   // row title
    std::string detail; // row's second line
    int64_t size = 0;   // bytes
    Action action;
    std::optional<std::string> subtitle;
    std::optional<std::string> appURL; // the owning application bundle, when the naming found one

    bool operator==(const CleanItem&) const = default;

    // The location of a Remove; absent for a Command.
    [[nodiscard]] std::optional<std::string> url() const;
    // The Command payload; nullptr for a Remove.
    [[nodiscard]] const Command* command() const { return std::get_if<Command>(&action); }
    [[nodiscard]] bool isCommand() const { return command() != nullptr; }

    // The item that removes `location`: id its path, name the given one or its last path component,
    // detail its tilde path, size the given one or its allocated size measured now (0 stays 0).
    [[nodiscard]] static CleanItem path(const std::string& location,
                                        std::optional<std::string> name = std::nullopt,
                                        std::optional<int64_t> size = std::nullopt);
};

template <> struct std::hash<CleanItem> { std::size_t operator()(const CleanItem& item) const noexcept; };

// The three sections of the clean pane, in display order.
enum class CleanGroup { system, developer, personal };
inline constexpr std::array<CleanGroup, 3> allCleanGroups{CleanGroup::system, CleanGroup::developer,
                                                          CleanGroup::personal};
// "Sistema", "Desarrollo", "Tus archivos": the section title and the group's identity.
[[nodiscard]] std::string_view rawValue(CleanGroup group);
// Only one of the three raw values exactly as written gives a group.
[[nodiscard]] std::optional<CleanGroup> cleanGroup(std::string_view rawValue);

// One row of the catalogue. `scan` blocks until its list is complete; call it off the main thread.
struct CleanCategory {
    std::string id;
    CleanGroup group = CleanGroup::system;
    std::string title;
    std::string subtitle;
    std::string symbol; // system symbol name
    NamedColor color = NamedColor::gray;
    bool selectedByDefault = true;
    std::optional<std::string> caution;
    std::function<std::vector<CleanItem>()> scan;
};

namespace CleanCatalog {

using Clock = std::function<std::chrono::system_clock::time_point()>;

// The identifier the program's own cache folder carries; the caches category never offers it.
inline constexpr std::string_view ownBundleIdentifier = "app.quon.Quon";

// The real user id (getuid).
[[nodiscard]] unsigned currentUser();

// Where the catalogue looks; the defaults are the real locations. Home locations are taken under `home`.
struct CatalogRoots {
    std::string home = Home::url();
    std::optional<std::string> temporary = TempDir::perUser(); // the per-user temporary folder, if any
    std::string sharedTemporary = "/private/tmp";
    std::string xcrun = "/usr/bin/xcrun";
    std::vector<std::string> toolFolders = {"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin"}; // for docker
    std::string ownBundleIdentifier = std::string(CleanCatalog::ownBundleIdentifier);
    // The two application search roots, then the further roots whose bundles count as installed.
    std::vector<std::string> applicationRoots = {"/Applications", Home::path("Applications")};
    std::vector<std::string> systemApplicationRoots = {"/System/Applications", "/Applications/Utilities"};
    Clock now = [] { return std::chrono::system_clock::now(); };
};

// The 18 categories in display order, built once over the real locations.
[[nodiscard]] const std::vector<CleanCategory>& all();
// The same catalogue over other roots (tests).
[[nodiscard]] std::vector<CleanCategory> make(const CatalogRoots& roots);

// Cache folder names the package category measures, so the caches category leaves them out.
[[nodiscard]] const std::set<std::string>& packageCacheNames();

// One folder level as removable items, largest first (stable). `now` and `user` are seams.
[[nodiscard]] std::vector<CleanItem>
children(const std::string& folder, const std::set<std::string>& excluding = {},
         std::optional<int> olderThanDays = std::nullopt, bool ownedByUser = false, int flattenDepth = 0,
         std::chrono::system_clock::time_point now = std::chrono::system_clock::now(),
         unsigned user = currentUser());

// The eleven package-manager caches under `home`, largest first.
[[nodiscard]] std::vector<CleanItem> packageCaches(const std::string& home);
// node_modules folders of projects untouched for 30 days, found down to level 9 of `home`.
[[nodiscard]] std::vector<CleanItem> staleNodeModules(const std::string& home,
                                                      std::chrono::system_clock::time_point now);
// Regular files of at least `minSize` allocated bytes not used for `days` days, under `home`.
[[nodiscard]] std::vector<CleanItem> largeOldFiles(int64_t minSize, int days, const std::string& home,
                                                   std::chrono::system_clock::time_point now);
// "abr 2024": the es_ES abbreviated month and the year of a date, in local time.
[[nodiscard]] std::string monthYear(std::chrono::system_clock::time_point date);

// Tool-backed scanners: the tool's path is a parameter.
[[nodiscard]] std::vector<CleanItem> unavailableSimulators(const std::string& xcrun, const std::string& home);
[[nodiscard]] std::vector<CleanItem> simulatorRuntimes(const std::string& xcrun);
// Empty or one item; `docker` absent means the tool is not installed.
[[nodiscard]] std::vector<CleanItem> dockerItems(const std::optional<std::string>& docker);

// Parsers of tool output (pure apart from measuring device folders under `home`).
[[nodiscard]] std::vector<CleanItem> parseUnavailableDevices(std::string_view json, const std::string& xcrun,
                                                             const std::string& home);
[[nodiscard]] std::vector<CleanItem> parseRuntimes(std::string_view json, const std::string& xcrun);
// Sum of the reclaimable sizes of `docker system df --format "{{.Type}}\t{{.Reclaimable}}"`.
[[nodiscard]] int64_t parseDockerReclaimable(std::string_view output);
// "1.5GB" -> 1500000000; 0 for anything without a known suffix, not a number, or out of range.
[[nodiscard]] int64_t parseDockerSize(std::string_view text);
// The shape of a simulator device or runtime identifier (a UUID); anything else never reaches a command.
[[nodiscard]] bool isSimulatorIdentifier(std::string_view text);

struct CommandOutcome {
    int64_t freed = 0;               // sizes of the commands that exited 0
    std::vector<std::string> failed; // names of the others, in item order
    bool operator==(const CommandOutcome&) const = default;
};
// Runs the Command items one after another (Remove items are ignored). Blocking.
[[nodiscard]] CommandOutcome runCommands(const std::vector<CleanItem>& items, double timeout = 600);

} // namespace CleanCatalog
