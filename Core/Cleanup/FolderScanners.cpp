/*
 * Walks folders under the user's home and returns what could be removed as CleanItem values,
 * largest first; nothing is deleted here. One scan lists a single folder, one probes a fixed table
 * of package caches, one recurses in search of dependency folders, and one streams the whole tree
 * looking for big files nobody has used lately. Each scan consults Privacy::isGated to stay out of
 * gated places, and results with no allocated size are dropped from the first three. Ages count
 * back from a `now` supplied by the caller, so a scan works from a single clock reading.
 */
#include "Core/Cleanup.h"

#include "Core/Listing.h"
#include "Core/Format.h"
#include "Core/Naming.h"
#include "Core/Privacy.h"
#include "Core/Safety.h"

#include <unicode/udat.h>
#include <unicode/udatpg.h>
#include <unicode/ustring.h>

#include <fts.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <memory>

namespace CleanCatalog {
namespace {

using TimePoint = std::chrono::system_clock::time_point;

constexpr int64_t secondsPerDay = 86'400;
constexpr int64_t nodeModulesAge = 2'592'000; // 30 days
constexpr int nodeModulesDeepestDescent = 8;  // so the deepest entries examined are at level 9

// `label` is the text shown for the cache and `path` is relative to the home folder, so
// packageCaches must join it to a home before use.
struct PackageCache {
    const char* label;
    const char* path;
};
// The count in the type has to match the rows: with fewer rows the array would end in null
// pointers, which packageCaches would then pass on as paths.
constexpr std::array<PackageCache, 11> packageCacheTable = {{
    {"Homebrew", "Library/Caches/Homebrew"},
    {"npm", ".npm/_cacache"},
    {"pnpm", "Library/pnpm/store"},
    {"Yarn", "Library/Caches/Yarn"},
    {"pip", "Library/Caches/pip"},
    {"CocoaPods", "Library/Caches/CocoaPods"},
    {"SwiftPM", "Library/Caches/org.swift.swiftpm"},
    {"Go", "Library/Caches/go-build"},
    {"Gradle", ".gradle/caches"},
    {"Bun", ".bun/install/cache"},
    {"Cargo", ".cargo/registry/cache"},
}};

// Listed folders whose entries are named after the applications that own them.
constexpr std::array<std::string_view, 4> namedFolders = {"Caches", "Logs", "HTTPStorages", "WebKit"};

// Applies to direct children of the home folder only: Library there is skipped, while a folder
// called Library inside a project is still walked.
constexpr std::array<std::string_view, 6> nodeModulesSkippedTopLevel = {"Library", "Pictures",     "Movies",
                                                                        "Music",   "Applications", ".Trash"};

// Bundles are packages: the dependency walk sees them but never enters them.
constexpr std::array<std::string_view, 7> packageExtensions = {"app",    "appex", "xpc",      "bundle",
                                                               "plugin", "kext",  "framework"};

// A folder with one of these extensions is pruned whole by largeOldFiles, so the files inside a
// photo library or disk bundle are not offered one by one.
constexpr std::array<std::string_view, 10> largeFileSkippedExtensions = {
    "app",       "photoslibrary", "musiclibrary", "fcpbundle", "logicx",
    "xcarchive", "imovielibrary", "sparsebundle", "bundle",    "framework"};

template <size_t N> bool contains(const std::array<std::string_view, N>& set, std::string_view value) {
    return std::find(set.begin(), set.end(), value) != set.end();
}

// The sort is stable, so items of equal size keep the order in which the scan found them.
void sortLargestFirst(std::vector<CleanItem>& items) {
    std::stable_sort(items.begin(), items.end(),
                     [](const CleanItem& a, const CleanItem& b) { return a.size > b.size; });
}

TimePoint minusSeconds(TimePoint now, int64_t seconds) {
    return now - std::chrono::seconds(seconds);
}

// `level` is the depth of the entries being examined, starting at 1 for the children of the home
// folder. Results are appended to `out` unsorted; staleNodeModules sorts them once after the whole
// recursion. A folder that cannot be listed simply contributes nothing.
void walkForNodeModules(const std::string& folder, int level, TimePoint cutoff, std::vector<CleanItem>& out) {
    auto names = Listing::names(folder);
    if (!names) return;
    for (const auto& name : *names) {
        const std::string path = Path::join(folder, name);
        if (name[0] == '.') continue;
        if (level == 1 && contains(nodeModulesSkippedTopLevel, name)) continue;
        // The gate is asked before isDirectory, so a gated path is not examined any further.
        if (Privacy::isGated(path)) continue;
        if (!Listing::isDirectory(path)) continue;
        // This test comes before the depth limit, so a node_modules folder at level 9 is still
        // reported although ordinary folders at that level are not entered.
        if (name == "node_modules") {
            // The project's last activity: its package.json, else the project folder, else never.
            auto last = modificationDate(Path::join(folder, "package.json"));
            if (!last) last = modificationDate(folder);
            // With neither date available the minimum time point stands in, which is older than
            // the cutoff, so the folder counts as stale. The item removes node_modules itself but
            // is named after the project folder holding it.
            if (last.value_or(TimePoint::min()) < cutoff && Safety::isAllowed(path)) {
                int64_t size = allocatedSize(path);
                if (size > 0)
                    out.push_back({path, Path::lastComponent(folder), tildePath(folder), size,
                                   CleanItem::Remove{path}, std::nullopt, std::nullopt});
            }
            continue; // nested dependency folders are never reported on their own
        }
        if (level > nodeModulesDeepestDescent) continue;
        if (contains(packageExtensions, Path::extension(name))) continue;
        walkForNodeModules(path, level + 1, cutoff, out);
    }
}

} // namespace

// Handing this set to children as `excluding` when it lists Library/Caches keeps the same cache
// from showing up there and in packageCaches as well. The set is allocated once and never
// destroyed, so the reference stays valid even while other statics are being torn down.
const std::set<std::string>& packageCacheNames() {
    static const std::set<std::string>& names = *new std::set<std::string>{
        "Homebrew", "pip", "Yarn", "CocoaPods", "org.swift.swiftpm", "go-build", "pnpm"};
    return names;
}

// Lists the direct entries of `folder`. With flattenDepth 1, each real subfolder is replaced by
// its own entries while loose files stay as they are; with 0, a subfolder is one item measured as
// a whole.
std::vector<CleanItem> children(const std::string& folder, const std::set<std::string>& excluding,
                                std::optional<int> olderThanDays, bool ownedByUser, int flattenDepth,
                                TimePoint now, unsigned user) {
    if (Privacy::isGated(folder)) return {};
    auto names = Listing::names(folder);
    if (!names) return {};
    std::optional<TimePoint> cutoff;
    if (olderThanDays) cutoff = minusSeconds(now, int64_t(*olderThanDays) * secondsPerDay);
    const std::string folderName = Path::lastComponent(folder);

    std::vector<CleanItem> out;
    for (const auto& name : *names) {
        if (excluding.count(name) || name == ".DS_Store" || name == ".localized") continue;
        const std::string path = Path::join(folder, name);
        // The status describes the entry itself and not a link's target, so a link to a folder is
        // not flattened into that folder's contents.
        const auto status = Listing::linkStatus(path);
        if (flattenDepth >= 1 && status && S_ISDIR(status->st_mode)) {
            // The inner call gets no exclusions, age limit or owner check; those filters belong to
            // the outer level. Its naming follows the inner folder's name, and its sorted result
            // is merged here and sorted again at the end.
            auto inner = children(path, {}, std::nullopt, false, flattenDepth - 1, now, user);
            out.insert(out.end(), std::make_move_iterator(inner.begin()),
                       std::make_move_iterator(inner.end()));
            continue;
        }
        if (cutoff) {
            auto modified = modificationDate(path);
            // Only an entry known to be newer than the cutoff is skipped. One dated exactly at the
            // cutoff, or with no readable date, goes on to the remaining checks.
            if (modified && *modified > *cutoff) continue;
        }
        if (ownedByUser && status && status->st_uid != user) continue;
        if (!Safety::isAllowed(path)) continue;
        // Measuring a folder can mean walking all of it, so the cheaper filters run first.
        CleanItem item = CleanItem::path(path);
        if (item.size < 1) continue;
        if (folderName == "DerivedData") {
            item.name = Naming::derivedDataName(name);
            item.subtitle = "Proyecto de Xcode";
        } else if (contains(namedFolders, folderName)) {
            auto resolved = Naming::resolve(name);
            item.name = std::move(resolved.name);
            item.subtitle = std::move(resolved.subtitle);
            item.appURL = std::move(resolved.appURL);
        }
        out.push_back(std::move(item));
    }
    sortLargestFirst(out);
    return out;
}

// Probes each table row under `home`. A cache that is gated, absent or empty gives no item, so the
// result holds only tools that have something on disk.
std::vector<CleanItem> packageCaches(const std::string& home) {
    std::vector<CleanItem> out;
    for (const auto& row : packageCacheTable) {
        const std::string path = Path::join(home, row.path);
        if (Privacy::isGated(path) || !Listing::linkStatus(path)) continue;
        int64_t size = allocatedSize(path);
        if (size < 1) continue;
        out.push_back(
            {path, row.label, tildePath(path), size, CleanItem::Remove{path}, std::nullopt, std::nullopt});
    }
    sortLargestFirst(out);
    return out;
}

std::vector<CleanItem> staleNodeModules(const std::string& home, TimePoint now) {
    std::vector<CleanItem> out;
    walkForNodeModules(home, 1, minusSeconds(now, nodeModulesAge), out);
    sortLargestFirst(out);
    return out;
}

// Reports regular files that occupy at least `minSize` bytes and were last used more than `days`
// days before `now`. With days = 180 the cutoff lies 15,552,000 seconds back.
std::vector<CleanItem> largeOldFiles(int64_t minSize, int days, const std::string& home, TimePoint now) {
    const int64_t cutoff = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count() -
                           int64_t(days) * secondsPerDay;
    const std::string h = Path::standardize(home);
    // fts builds its paths from the root string it was given, so these are built from the same
    // standardized home and can be compared as plain text.
    const std::array<std::string, 3> skippedFolders = {h + "/Library", h + "/.Trash", h + "/Applications"};

    std::string root = h;
    // fts_open takes mutable character pointers in a list ended by null, hence the separate copy
    // in `root`.
    char* roots[] = {root.data(), nullptr};
    // Links are never followed, other file systems never entered; only a linked home itself is followed.
    FTS* walk = ::fts_open(roots, FTS_PHYSICAL | FTS_NOCHDIR | FTS_XDEV | FTS_COMFOLLOW, nullptr);
    if (!walk) return {};
    std::vector<CleanItem> out;
    while (FTSENT* e = ::fts_read(walk)) {
        // Level 0 is the home folder, which is exempt so that its own name cannot stop the walk.
        // The skip has to be set on this pre-order visit, before fts reads the folder's contents.
        if (e->fts_info == FTS_D && e->fts_level >= 1) {
            const std::string name = e->fts_name;
            const std::string path = e->fts_path;
            if (name[0] == '.' || name == "node_modules" ||
                std::find(skippedFolders.begin(), skippedFolders.end(), path) != skippedFolders.end() ||
                contains(largeFileSkippedExtensions, Path::extension(name)) || Privacy::isGated(path))
                ::fts_set(walk, e, FTS_SKIP);
        } else if (e->fts_info == FTS_F && e->fts_statp) {
            const struct stat& st = *e->fts_statp;
            // Counts allocated blocks rather than the nominal length, so a sparse file weighs only
            // what it occupies: 2,048 blocks are 1,048,576 bytes.
            const int64_t size = int64_t(st.st_blocks) * 512;
            if (size < minSize) continue;
            // The later of access and modification counts as the last use, so a file written
            // recently but not read since is still treated as in use.
            const int64_t lastUse = std::max<int64_t>(st.st_atim.tv_sec, st.st_mtim.tv_sec);
            const std::string path = e->fts_path;
            if (lastUse < cutoff && Safety::isAllowed(path)) {
                std::string detail =
                    tildePath(Path::parent(path)) + " · último uso " +
                    monthYear(std::chrono::system_clock::time_point(std::chrono::seconds(lastUse)));
                out.push_back({path, e->fts_name, std::move(detail), size, CleanItem::Remove{path},
                               std::nullopt, std::nullopt});
            }
        }
    }
    ::fts_close(walk);
    sortLargestFirst(out);
    return out;
}

// Formats a date as Spanish month and year through ICU, in the default time zone. Any ICU failure,
// including a full buffer, gives an empty string, and the caller then shows its text without a
// date.
std::string monthYear(TimePoint date) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UDateTimePatternGenerator, decltype(&udatpg_close)> generator(
        udatpg_open("es_ES", &status), &udatpg_close);
    if (U_FAILURE(status)) return {};
    UChar pattern[64];
    const UChar skeleton[] = u"yMMM";
    // The skeleton only names the wanted fields, year and abbreviated month; ICU picks their order
    // and punctuation for the locale.
    int32_t length = udatpg_getBestPattern(generator.get(), skeleton, -1, pattern, 64, &status);
    if (U_FAILURE(status)) return {};
    std::unique_ptr<UDateFormat, decltype(&udat_close)> format(
        udat_open(UDAT_PATTERN, UDAT_PATTERN, "es_ES", nullptr, 0, pattern, length, &status), &udat_close);
    if (U_FAILURE(status)) return {};
    // ICU dates are doubles holding milliseconds since the Unix epoch.
    const double millis =
        double(std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count());
    UChar text[64];
    length = udat_format(format.get(), millis, text, 64, nullptr, &status);
    if (U_FAILURE(status)) return {};
    // 64 UTF-16 units take at most 192 bytes in UTF-8, so the converted text fits.
    char utf8[256];
    int32_t bytes = 0;
    u_strToUTF8(utf8, sizeof utf8, &bytes, text, length, &status);
    if (U_FAILURE(status)) return {};
    return std::string(utf8, size_t(bytes));
}

} // namespace CleanCatalog
