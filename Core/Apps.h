#pragma once
// The catalogue of installed applications and the leftovers of removed ones.
#include "Core/Cleanup.h"
#include "Core/Format.h"
#include "Core/Naming.h"
#include "Platform/RunningApps.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

// One application bundle found in the application folders.
struct InstalledApp {
    std::string url;  // bundle location as the walk found it (not standardised)
    std::string name; // the bundle's file name without its extension
    std::optional<std::string> bundleID;
    std::optional<std::string> version; // CFBundleShortVersionString
    bool isAppStore = false;            // Contents/_MASReceipt/receipt exists
    std::optional<int64_t> size;        // absent until measured
    std::optional<std::chrono::system_clock::time_point> lastUsed;

    [[nodiscard]] const std::string& id() const { return url; }
    bool operator==(const InstalledApp&) const = default;
};

template <> struct std::hash<InstalledApp> {
    std::size_t operator()(const InstalledApp& app) const noexcept;
};

// What an Info.plist declares. A plist that is not a regular file, is too large or is corrupt gives none.
struct BundleInfo {
    std::optional<std::string> identifier;   // CFBundleIdentifier
    std::optional<std::string> displayName;  // CFBundleDisplayName
    std::optional<std::string> bundleName;   // CFBundleName
    std::optional<std::string> shortVersion; // CFBundleShortVersionString
    bool operator==(const BundleInfo&) const = default;
};

namespace AppCatalog {

// Info.plist files larger than this are not parsed.
inline constexpr int64_t maxInfoPlistBytes = 4 * 1024 * 1024;

// The bundle's Contents/Info.plist (XML or binary); absent when the bundle cannot be opened.
[[nodiscard]] std::optional<BundleInfo> readBundle(const std::string& bundle);
// The bundle identifier alone.
[[nodiscard]] std::optional<std::string> bundleIdentifier(const std::string& bundle);

// "/Applications" and ~/Applications, built once.
[[nodiscard]] const std::vector<std::string>& searchRoots();

// Every bundle with the extension "app" down to depth 2 of the roots (never inside a bundle, no links,
// no hidden entries), described, sorted by name ignoring case (stable).
[[nodiscard]] std::vector<InstalledApp> load();
[[nodiscard]] std::vector<InstalledApp> load(const std::vector<std::string>& roots);
// One bundle; always present.
[[nodiscard]] std::optional<InstalledApp> describe(const std::string& bundle);

// Where one application's leftovers are looked for; the defaults are the real locations.
struct LeftoverRoots {
    std::string userLibrary = Home::path("Library"); // searched with the user's table
    std::string systemLibrary = "/Library";          // searched with the system's table
    // The catalogue's roots, whose bundles answer for the system's application registry.
    std::vector<std::string> applicationRoots = {"/Applications", Home::path("Applications")};
};

// What the application keeps in both Library folders: entries matched by its identifier, its name or
// its vendor's folder, never one that names another installed application, each allowed by the
// deletion guard and measured; largest first (stable). Blocking.
[[nodiscard]] std::vector<CleanItem> leftovers(const InstalledApp& app);
[[nodiscard]] std::vector<CleanItem> leftovers(const InstalledApp& app, const LeftoverRoots& roots);

// The bundles of the catalogue's walk that declare an identifier (lower case), in walk order: the
// stand-in for the system's application registry, which answers with the first bundle of an identifier.
[[nodiscard]] std::vector<Naming::InstalledBundle> registry(const std::vector<std::string>& roots);

// The first running application (in `running`'s order; by default the program's own listing) whose bundle
// location, standardised, is the application's; one without a bundle location never matches.
[[nodiscard]] std::optional<RunningApp> runningInstance(const InstalledApp& app);
[[nodiscard]] std::optional<RunningApp> runningInstance(const InstalledApp& app,
                                                        const std::vector<RunningApp>& running);

// Lower-case identifiers of every "app", "appex" and "xpc" bundle down to depth 6 of the roots,
// bundles entered.
[[nodiscard]] std::set<std::string> installedIdentifiers(const std::vector<std::string>& roots);
// Whether an identifier belongs to something installed: in the set, extending one of it or extended by
// one at a "." boundary (case ignored), else known to the application registry (`registry`).
[[nodiscard]] bool isInstalled(const std::string& identifier, const std::set<std::string>& installed,
                               const std::vector<Naming::InstalledBundle>& registry = Naming::installed());

// Where the leftovers of removed applications are looked for; the defaults are the real locations.
struct OrphanRoots {
    std::string library = Home::path("Library");
    // The two search roots, then "/System/Applications" and "/Applications/Utilities".
    std::vector<std::string> applicationRoots = {"/Applications", Home::path("Applications"),
                                                 "/System/Applications", "/Applications/Utilities"};
    // The application registry; absent: Naming::installed().
    std::optional<std::vector<Naming::InstalledBundle>> registry;
};

// Library entries named by a reverse-DNS identifier that belongs to no installed application,
// non-empty, largest first (stable). Blocking.
[[nodiscard]] std::vector<CleanItem> orphanedLeftovers();
[[nodiscard]] std::vector<CleanItem> orphanedLeftovers(const OrphanRoots& roots);

} // namespace AppCatalog
