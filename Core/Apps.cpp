/*
 * Finds application bundles below given folders, describes them, and works out which Library
 * entries belong to one application or to none that is installed. Two walks feed the rest: a
 * shallow one that treats bundles as closed lists applications and builds the registry, and a
 * deeper one that enters bundles collects the identifiers of embedded parts. Leftover search turns
 * one application into lower-case match keys and tests folder entries against them, with the
 * registry vetoing entries that belong to a neighbour; orphan search goes the other way, from
 * entry name to identifier to the installed set. Nothing is deleted here: both searches return
 * items that passed the privacy and safety checks, largest first.
 */
#include "Core/Apps.h"

#include "Core/Listing.h"
#include "Core/Privacy.h"
#include "Core/PropertyList.h"
#include "Core/Safety.h"
#include "Platform/FileMetadata.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>

namespace {

// ---- Reading Info.plist ----

BundleInfo parseInfoPlist(plist_t root) {
    // A null root or one that is not a dictionary gives a record with each field absent, so
    // callers need no separate failure path for a bad property list.
    if (!root || plist_get_node_type(root) != PLIST_DICT) return {};
    return {PropertyList::string(root, "CFBundleIdentifier"),
            PropertyList::string(root, "CFBundleDisplayName"), PropertyList::string(root, "CFBundleName"),
            PropertyList::string(root, "CFBundleShortVersionString")};
}

std::optional<std::chrono::system_clock::time_point> accessDate(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    // The file time and system_clock both count from the Unix epoch, so seconds plus nanoseconds
    // convert directly; the cast drops whatever is finer than the clock's tick.
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_atim.tv_sec) + std::chrono::nanoseconds(st.st_atim.tv_nsec)));
}

bool hasExtension(const std::string& name, std::initializer_list<std::string_view> extensions) {
    const std::string ext = Path::extension(name);
    return std::any_of(extensions.begin(), extensions.end(), [&](std::string_view e) { return ext == e; });
}

bool isHidden(const std::string& name) {
    return !name.empty() && name[0] == '.';
}

// Every bundle with the extension "app" at depth 1 and 2 of the roots, in walk order: bundles are
// packages and never entered; links are never taken; hidden entries are skipped.
template <class Visit> void forEachBundle(const std::vector<std::string>& roots, Visit visit) {
    // The lambda receives itself as `self` because a lambda stored in an `auto` variable cannot
    // name itself. With a root at depth 1, Tools/Writer.app is found, while Tools/Old/Writer.app
    // is not, since folders met at depth 2 are not entered.
    auto walk = [&](const std::string& folder, int depth, auto& self) -> void {
        auto names = Listing::names(folder);
        // A folder that cannot be listed is passed over, and the walk goes on with its siblings
        // and the other roots.
        if (!names) return;
        for (const auto& name : *names) {
            if (isHidden(name)) continue;
            const std::string path = Path::join(folder, name);
            // The extension is tested before the folder check, so a link named Writer.app ends
            // here too: it is neither visited nor entered as a plain folder.
            if (Path::extension(name) == "app") {
                if (!Listing::isSymbolicLink(path)) visit(path);
            } else if (depth < 2 && Listing::isDirectory(path)) {
                self(path, depth + 1, self);
            }
        }
    };
    for (const auto& root : roots)
        walk(root, 1, walk);
}

// Adds the lower-case identifiers of applications, extensions and services below `folder`. Unlike
// forEachBundle it also enters bundles: from a root at depth 1, Writer.app is listed at 2,
// Contents at 3 and PlugIns at 4, where Share.appex is found. Without those embedded identifiers
// the data of an extension would pass for an orphan.
void gatherIdentifiers(const std::string& folder, int depth, std::set<std::string>& out) {
    auto names = Listing::names(folder);
    if (!names) return;
    for (const auto& name : *names) {
        if (isHidden(name)) continue;
        const std::string path = Path::join(folder, name);
        if (hasExtension(name, {"app", "appex", "xpc"}))
            if (auto id = AppCatalog::bundleIdentifier(path)) out.insert(Naming::lowercased(*id));
        // Runs for bundles as well as plain folders, whether or not an identifier was read. The
        // limit bounds the recursion: entries of a folder at depth 6 are still examined but not
        // entered.
        if (depth < 6 && Listing::isDirectory(path)) gatherIdentifiers(path, depth + 1, out);
    }
}

// The Library folders searched for orphans, each with its rule from entry name to identifier.
struct OrphanFolder {
    const char* name;
    // An absent result means the entry is not named after an identifier in this folder, and the
    // orphan search skips it.
    std::optional<std::string> (*identifier)(const std::string& entry);
};

const std::array<OrphanFolder, 5>& orphanFolders() {
    static const std::array<OrphanFolder, 5> table = {{
        {"Containers", [](const std::string& e) -> std::optional<std::string> { return e; }},
        {"Saved Application State",
         [](const std::string& e) -> std::optional<std::string> {
             // The suffix must go before the lookup: com.acme.writer.savedState is judged as
             // com.acme.writer. Entries without it are not considered.
             if (!Listing::hasSuffix(e, ".savedState")) return std::nullopt;
             return e.substr(0, e.size() - std::string_view(".savedState").size());
         }},
        {"HTTPStorages",
         [](const std::string& e) -> std::optional<std::string> {
             if (Listing::hasSuffix(e, ".binarycookies")) return std::nullopt;
             return e;
         }},
        {"WebKit", [](const std::string& e) -> std::optional<std::string> { return e; }},
        {"Application Support", [](const std::string& e) -> std::optional<std::string> { return e; }},
    }};
    return table;
}

// Counts the non-empty parts between dots, so com.acme.writer has 3 while "a..b" and ".a.b" have 2
// each.
size_t pieceCount(const std::string& text) {
    size_t n = 0;
    bool inPiece = false;
    for (char c : text) {
        if (c == '.') {
            inPiece = false;
        } else if (!inPiece) {
            inPiece = true;
            ++n;
        }
    }
    return n;
}

// Filter that keeps ordinary folder names out of the orphan list, since a name that is no
// identifier would match no installed application and so look orphaned. "Acme Writer" fails with
// one piece, com.acme.writer passes. Apple's own identifiers and group names are refused in any
// letter case.
bool looksLikeIdentifier(const std::string& id) {
    if (pieceCount(id) < 3) return false;
    // Indexing is fine here because three pieces already imply a text that is not empty.
    if (id[0] == '.') return false;
    if (id.find(' ') != std::string::npos) return false;
    if (id.find("..") != std::string::npos) return false;
    const std::string lower = Naming::lowercased(id);
    return lower.rfind("com.apple.", 0) != 0 && lower.rfind("group.", 0) != 0;
}

// ---- Leftovers of one application ----

// A Library folder searched for leftovers, relative to the Library; `byName` rows also match the
// application's name and hold vendor folders.
struct LeftoverFolder {
    // May hold several components; the first one becomes the name shown for the item.
    std::string_view folder;
    bool byName;
};

// Each row is searched one level deep, which is why Preferences/ByHost needs a row of its own: the
// Preferences row sees ByHost as an entry but does not look inside it.
constexpr std::array<LeftoverFolder, 13> userLeftoverFolders{{
    {"Application Support", true},
    {"Caches", true},
    {"Preferences", false},
    {"Preferences/ByHost", false},
    {"Containers", false},
    {"Group Containers", false},
    {"Saved Application State", false},
    {"HTTPStorages", false},
    {"WebKit", false},
    {"Logs", true},
    {"LaunchAgents", false},
    {"Application Scripts", false},
    {"Cookies", false},
}};

constexpr std::array<LeftoverFolder, 7> systemLeftoverFolders{{
    {"Application Support", true},
    {"Caches", true},
    {"Preferences", false},
    {"LaunchAgents", false},
    {"LaunchDaemons", false},
    {"PrivilegedHelperTools", false},
    {"Logs", true},
}};

// A key that holds "/" or is "." or ".." would name another place than an entry of the folder.
bool isSafeComponent(std::string_view text) {
    return text != "." && text != ".." && text.find('/') == std::string_view::npos &&
           text.find('\0') == std::string_view::npos;
}

// What leftovers() compares entry names with, computed once per application. An unusable name
// stays empty and then equals no entry.
struct MatchKeys {
    std::optional<std::string> identifier; // lower case
    std::string name;                      // lower case
    std::string compactName;               // without spaces
    std::optional<std::string> vendor;     // prefix.VENDOR.product
    std::string shortName;                 // the name without "vendor "
    bool matchIdentifier = false;          // more than 4 characters: shorter keys match too much
    bool matchName = false;                // more than 2 characters
};

// For identifier zz.acme.writer and name "Acme Writer" this gives vendor "acme", name "acme
// writer", compact name "acmewriter" and short name "writer". An identifier or name that fails
// isSafeComponent is left out rather than repaired.
MatchKeys matchKeys(const InstalledApp& app) {
    MatchKeys keys;
    if (app.bundleID && isSafeComponent(*app.bundleID)) keys.identifier = Naming::lowercased(*app.bundleID);
    if (isSafeComponent(app.name)) keys.name = Naming::lowercased(app.name);
    keys.compactName = keys.name;
    std::erase(keys.compactName, ' ');
    if (keys.identifier) {
        std::vector<std::string> pieces;
        // Splits at the dots and drops empty pieces. For zz.acme.writer, 14 characters long,
        // `start` takes 0, 3 and 8, then becomes 15 and ends the loop.
        for (size_t start = 0; start <= keys.identifier->size();) {
            size_t dot = keys.identifier->find('.', start);
            if (dot == std::string::npos) dot = keys.identifier->size();
            if (dot > start) pieces.push_back(keys.identifier->substr(start, dot - start));
            start = dot + 1;
        }
        // With only two pieces the second would be the product, not a vendor, and a folder of that
        // name would be searched as a vendor folder.
        if (pieces.size() >= 3) keys.vendor = pieces[1];
    }
    keys.shortName = keys.name;
    // The space is part of the prefix, so vendor "acme" shortens "acme writer" but leaves
    // "acmewriter" whole.
    if (keys.vendor && keys.name.starts_with(*keys.vendor + " "))
        keys.shortName = keys.name.substr(keys.vendor->size() + 1);
    keys.matchIdentifier = keys.identifier && Naming::characterCount(*keys.identifier) > 4;
    keys.matchName = Naming::characterCount(keys.name) > 2;
    return keys;
}

// `lower` is `identifier` itself, or holds it between dots, at its start or at its end.
bool namesIdentifier(const std::string& lower, const std::string& identifier) {
    return lower == identifier || lower.starts_with(identifier + ".") || lower.ends_with("." + identifier) ||
           lower.find("." + identifier + ".") != std::string::npos;
}

// The first bundle of the registry declaring the identifier: what the system's registry answers.
const Naming::InstalledBundle* lookUp(const std::string& identifier,
                                      const std::vector<Naming::InstalledBundle>& registry) {
    // Only the argument is lowered; the registry must hold lower-case identifiers, as registry()
    // builds them. The returned pointer refers into the vector and lasts only as long as that
    // stays unchanged.
    const std::string id = Naming::lowercased(identifier);
    for (const auto& bundle : registry)
        if (bundle.id == id) return &bundle;
    return nullptr;
}

// Standardizes both paths first, so two spellings of one location do not count as two
// applications.
bool sameBundle(const std::string& a, const std::string& b) {
    return Path::standardize(a) == Path::standardize(b);
}

// The registry knows another application for the identifier the entry is named after.
bool otherAppOwns(const std::string& entry, const InstalledApp& app,
                  const std::vector<Naming::InstalledBundle>& registry) {
    std::string id = entry;
    // Takes off the file endings so that zz.acme.writer.pro.plist is looked up as
    // zz.acme.writer.pro.
    for (std::string_view suffix : {".plist", ".savedState", ".binarycookies"})
        if (id.ends_with(suffix)) id.resize(id.size() - suffix.size());
    const auto* owner = lookUp(id, registry);
    return owner && !sameBundle(owner->url, app.url);
}

// The entry names an installed application whose identifier extends this one's (zz.acme.writer.pro
// for zz.acme.writer), in any of the forms an identifier match takes: it is that application's.
bool namedForAnotherApp(const std::string& lower, const std::string& identifier, const InstalledApp& app,
                        const std::vector<Naming::InstalledBundle>& registry) {
    // Reaches further than otherAppOwns, which needs the whole entry name to be an identifier.
    // With zz.acme.writer.pro installed, zz.acme.writer.pro.helper.plist is in no registry, yet it
    // starts with that longer identifier and is kept from zz.acme.writer.
    for (const auto& bundle : registry) {
        // A second copy with the same identifier must be skipped: it would match each entry named
        // after the identifier and so hide all of them.
        if (bundle.id == identifier || sameBundle(bundle.url, app.url)) continue;
        if (namesIdentifier(bundle.id, identifier) && namesIdentifier(lower, bundle.id)) return true;
    }
    return false;
}

// Entry names of `relative` below `root`, each component of `relative` opened without following a link,
// so a folder swapped for a link is never listed through; absent when one cannot be opened.
std::optional<std::vector<std::string>> namesBelow(const std::string& root, std::string_view relative) {
    // Only the root may itself be a link; the components below it may not.
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    for (size_t start = 0; start < relative.size();) {
        size_t slash = relative.find('/', start);
        if (slash == std::string_view::npos) slash = relative.size();
        const std::string component(relative.substr(start, slash - start));
        start = slash + 1;
        if (component.empty()) continue;
        // Opening relative to the parent's descriptor ties each step to the folder already opened,
        // even if its path is changed meanwhile. The parent is closed before the result is tested,
        // so neither outcome leaves it open.
        const int next = ::openat(fd, component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        if (next < 0) return std::nullopt;
        fd = next;
    }
    return Listing::namesOf(fd);
}

} // namespace

// Equal applications must hash equally, so a field may be mixed in only if equality compares it
// too. Mixing has_value() as well keeps an absent text apart from an empty one.
std::size_t std::hash<InstalledApp>::operator()(const InstalledApp& app) const noexcept {
    std::size_t h = 0;
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    auto text = [&](const std::optional<std::string>& s) {
        mix(s.has_value());
        if (s) mix(std::hash<std::string>{}(*s));
    };
    mix(std::hash<std::string>{}(app.url));
    mix(std::hash<std::string>{}(app.name));
    text(app.bundleID);
    text(app.version);
    mix(app.isAppStore);
    mix(app.size.has_value());
    if (app.size) mix(std::hash<int64_t>{}(*app.size));
    mix(app.lastUsed.has_value());
    if (app.lastUsed) mix(std::hash<int64_t>{}(app.lastUsed->time_since_epoch().count()));
    return h;
}

namespace AppCatalog {

// Absent only when the path is not a folder; a folder whose property list is unusable still yields
// a record, with empty fields.
std::optional<BundleInfo> readBundle(const std::string& bundle) {
    struct stat st {};
    if (::stat(bundle.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    const auto root = PropertyList::read(Path::join(bundle, "Contents/Info.plist"), maxInfoPlistBytes, false);
    return parseInfoPlist(root.get());
}

std::optional<std::string> bundleIdentifier(const std::string& bundle) {
    auto info = readBundle(bundle);
    return info ? info->identifier : std::nullopt;
}

const std::vector<std::string>& searchRoots() {
    // The vector is allocated once and never destroyed, so the reference stays valid even for code
    // that runs during program exit.
    static const std::vector<std::string>& roots =
        *new std::vector<std::string>({"/Applications", Home::path("Applications")});
    return roots;
}

std::vector<InstalledApp> load() {
    return load(searchRoots());
}

// Bundles without a usable property list are listed too, under their file name, because describe()
// falls back instead of failing.
std::vector<InstalledApp> load(const std::vector<std::string>& roots) {
    std::vector<InstalledApp> out;
    forEachBundle(roots, [&](const std::string& path) {
        if (auto app = describe(path)) out.push_back(std::move(*app));
    });
    Naming::sortByName(out, [](const InstalledApp& app) -> const std::string& { return app.name; });
    return out;
}

std::optional<InstalledApp> describe(const std::string& bundle) {
    const BundleInfo info = readBundle(bundle).value_or(BundleInfo{});
    const std::string fileName = Path::deletingExtension(Path::lastComponent(bundle));
    std::string name = info.displayName.value_or(info.bundleName.value_or(fileName));
    // The file name wins over both names in the property list; those serve only when the file name
    // without its extension is empty.
    if (!fileName.empty()) name = fileName;
    auto lastUsed = FileMetadata::lastUsedDate(bundle);
    if (!lastUsed) lastUsed = accessDate(bundle);
    struct stat st {};
    const bool receipt = ::stat(Path::join(bundle, "Contents/_MASReceipt/receipt").c_str(), &st) == 0;
    // The size is left absent here rather than measured.
    return InstalledApp{bundle, name, info.identifier, info.shortVersion, receipt, std::nullopt, lastUsed};
}

std::vector<CleanItem> leftovers(const InstalledApp& app) {
    return leftovers(app, LeftoverRoots{});
}

// Searches the user's Library, then the system's. An entry qualifies by identifier, in marked
// folders by name, or as a child of a vendor folder; the first two are then checked against the
// installed applications.
std::vector<CleanItem> leftovers(const InstalledApp& app, const LeftoverRoots& roots) {
    const MatchKeys keys = matchKeys(app);
    // Built from the disk on each call, so ownership is judged by what is installed now.
    const auto installed = registry(roots.applicationRoots);
    std::vector<CleanItem> out;
    std::set<std::string> offered;

    auto accept = [&](const std::string& location, std::string_view rowFolder) {
        // A location enters `offered` only once allowed, and is listed at most once even if both
        // Library roots lead to it.
        if (offered.count(location) || !Safety::isAllowed(location)) return;
        offered.insert(location);
        CleanItem item = CleanItem::path(location);
        // Preferences/ByHost is shown as "Preferences"; a folder without a slash is shown whole.
        item.name = std::string(rowFolder.substr(0, rowFolder.find('/')));
        item.detail = tildePath(location);
        out.push_back(std::move(item));
    };

    auto search = [&](const std::string& root, const auto& table) {
        for (const auto& row : table) {
            const std::string folder = Path::join(root, row.folder);
            // Asked before the folder is opened, so a gated one is skipped without being listed.
            if (Privacy::isGated(folder)) continue;
            auto names = namesBelow(root, row.folder);
            if (!names) continue;
            for (const auto& entry : *names) {
                const std::string lower = Naming::lowercased(entry);
                bool matched = keys.matchIdentifier && namesIdentifier(lower, *keys.identifier);
                if (!matched && row.byName && keys.matchName)
                    matched = lower == keys.name || lower == keys.compactName;
                if (matched) {
                    // These vetoes also apply to a match by name. Without them, removing one
                    // application could offer the data of another whose identifier merely extends
                    // its own.
                    if (keys.identifier) {
                        if (lower.starts_with(*keys.identifier + ".") && otherAppOwns(entry, app, installed))
                            continue;
                        if (namedForAnotherApp(lower, *keys.identifier, app, installed)) continue;
                    }
                    accept(Path::join(folder, entry), row.folder);
                    continue;
                }
                // Reached only when the entry matched neither identifier nor name. For vendor
                // "acme", Application Support/Acme/Writer is offered as the child Writer, since
                // the vendor folder may hold data of other products.
                if (!row.byName || !keys.vendor || lower != *keys.vendor) continue;
                // A vendor folder: its first child named after the application; never the folder itself.
                const std::string vendorRelative = std::string(row.folder) + "/" + entry;
                for (const auto& child :
                     namesBelow(root, vendorRelative).value_or(std::vector<std::string>{})) {
                    const std::string c = Naming::lowercased(child);
                    if (c == keys.name || c == keys.compactName || c == keys.shortName) {
                        accept(Path::join(Path::join(folder, entry), child), row.folder);
                        break;
                    }
                }
            }
        }
    };
    search(roots.userLibrary, userLeftoverFolders);
    search(roots.systemLibrary, systemLeftoverFolders);

    // The sort is stable, so items of equal size stay in search order, the user's Library first.
    std::stable_sort(out.begin(), out.end(),
                     [](const CleanItem& a, const CleanItem& b) { return a.size > b.size; });
    return out;
}

// Pairs each bundle's lower-case identifier with its path and leaves out bundles without one.
// Duplicates stay, and lookUp takes the first, so the order of the roots decides which copy
// counts.
std::vector<Naming::InstalledBundle> registry(const std::vector<std::string>& roots) {
    std::vector<Naming::InstalledBundle> out;
    forEachBundle(roots, [&](const std::string& path) {
        if (auto id = bundleIdentifier(path)) out.push_back({Naming::lowercased(*id), path});
    });
    return out;
}

std::optional<RunningApp> runningInstance(const InstalledApp& app) {
    return runningInstance(app, RunningApps::shared().list());
}

std::optional<RunningApp> runningInstance(const InstalledApp& app, const std::vector<RunningApp>& running) {
    const std::string wanted = Path::standardize(app.url);
    // Running applications without a bundle path cannot be matched and are passed over; of several
    // instances the first listed is returned.
    for (const auto& candidate : running)
        if (candidate.bundleURL && Path::standardize(*candidate.bundleURL) == wanted) return candidate;
    return std::nullopt;
}

std::set<std::string> installedIdentifiers(const std::vector<std::string>& roots) {
    std::set<std::string> out;
    for (const auto& root : roots)
        gatherIdentifiers(root, 1, out);
    return out;
}

// Related identifiers count as installed in both directions, which errs towards keeping data.
// `installed` and `registry` must already be lower case.
bool isInstalled(const std::string& identifier, const std::set<std::string>& installed,
                 const std::vector<Naming::InstalledBundle>& registry) {
    const std::string id = Naming::lowercased(identifier);
    if (installed.count(id)) return true;
    for (const auto& k : installed) {
        // With com.acme.writer installed, com.acme.writer.helper counts as installed and
        // com.acme.writerpro does not: the character after the prefix must be a dot. The size test
        // comes first so that this index stays inside the text.
        if (id.size() > k.size() && id.compare(0, k.size(), k) == 0 && id[k.size()] == '.') return true;
        // The reverse case: an installed com.acme.writer.share keeps data named com.acme.writer.
        if (k.size() > id.size() && k.compare(0, id.size(), id) == 0 && k[id.size()] == '.') return true;
    }
    // The application registry, answered from the installed list.
    return std::any_of(registry.begin(), registry.end(), [&](const auto& app) { return app.id == id; });
}

std::vector<CleanItem> orphanedLeftovers() {
    return orphanedLeftovers(OrphanRoots{});
}

std::vector<CleanItem> orphanedLeftovers(const OrphanRoots& roots) {
    const std::set<std::string> installed = installedIdentifiers(roots.applicationRoots);
    // A registry given in `roots` replaces the system-wide one.
    const auto& registry = roots.registry ? *roots.registry : Naming::installed();
    std::vector<CleanItem> out;
    for (const auto& row : orphanFolders()) {
        const std::string folder = Path::join(roots.library, row.name);
        if (Privacy::isGated(folder)) continue;
        auto names = Listing::names(folder);
        if (!names) continue;
        for (const auto& entry : *names) {
            auto id = row.identifier(entry);
            // The shape test comes before the installed test because for an ordinary folder name
            // "not installed" means nothing.
            if (!id || !looksLikeIdentifier(*id) || isInstalled(*id, installed, registry)) continue;
            const std::string path = Path::join(folder, entry);
            if (!Safety::isAllowed(path)) continue;
            CleanItem item = CleanItem::path(path, *id);
            item.detail = row.name;
            // Entries that measure as empty are dropped, since removing them would free nothing.
            if (item.size >= 1) out.push_back(std::move(item));
        }
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const CleanItem& a, const CleanItem& b) { return a.size > b.size; });
    return out;
}

} // namespace AppCatalog
