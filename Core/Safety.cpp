/*
 * Decides whether a location may be deleted by reducing it to one path and holding that path
 * against lists of protected places. Control starts in judge, which strips a file URL, turns away
 * other schemes and NUL bytes, resolves the parent through judgedPath and hands the result to
 * decide; decide runs its deny rules in order and allows what none of them catches. The lists come
 * in two kinds: roots match only the folder itself, trees cover what lies below as well. The lists
 * and the resolved home are built on first use and stay fixed for the life of the process.
 */
#include "Core/Safety.h"

#include "Core/Format.h"
#include "Platform/TempDir.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sstream>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace {

// Refused by exact text only: "/Applications" is denied by this list, while
// "/Applications/Some.app" goes on to the later rules.
constexpr std::array<std::string_view, 10> systemRoots{
    "/",
    "/Applications",
    "/Library",
    "/Users",
    "/private",
    "/private/var",
    "/private/tmp",
    "/opt",
    "/opt/homebrew",
    "/System/Applications",
};

// Suffixes joined to the resolved home, so each needs its leading slash; the empty one yields the
// home folder itself. With the home at /home/ana, this list stops "/home/ana/Downloads" but not
// "/home/ana/Downloads/a.zip".
constexpr std::array<std::string_view, 12> homeRoots{
    "",        "/Library", "/Desktop", "/Documents",    "/Downloads", "/Pictures",
    "/Movies", "/Music",   "/Public",  "/Applications", "/.Trash",    "/dev",
};

// Names joined to "/Library/". The home's own Library is read from disk instead, so this fixed
// list serves only the shared one.
constexpr std::array<std::string_view, 9> libraryRoots{
    "Application Support",   "Caches",     "Preferences", "LaunchAgents", "LaunchDaemons", "Logs",
    "PrivilegedHelperTools", "Frameworks", "Extensions",
};

// Folders below the first level of the home's Library, which the directory listing in
// protectedRoots does not reach.
constexpr std::array<std::string_view, 13> homeLibraryRoots{
    "Developer/CoreSimulator/Devices",
    "Developer/CoreSimulator/Caches",
    "Developer/Xcode/DerivedData",
    "Developer/Xcode/Archives",
    "Developer/Xcode/iOS DeviceSupport",
    "Developer/Xcode/watchOS DeviceSupport",
    "Developer/Xcode/tvOS DeviceSupport",
    "Developer/Xcode/visionOS DeviceSupport",
    "Developer/Xcode/macOS DeviceSupport",
    "Application Support/MobileSync",
    "Application Support/MobileSync/Backup",
    "Preferences/ByHost",
    "Containers/com.apple.mail/Data/Library/Mail Downloads",
};

// Tested with Path::isInside, not equality, so depth makes no difference: "/usr/share/doc/x" is
// refused because of "/usr". A tree may also lie under a plain root: "/private/var" protects only
// itself, "/private/var/db" its whole content.
constexpr std::array<std::string_view, 14> systemTrees{
    "/System",
    "/bin",
    "/sbin",
    "/usr",
    "/etc",
    "/dev",
    "/cores",
    "/private/etc",
    "/private/var/db",
    "/private/var/root",
    "/Volumes",
    "/Library/Apple",
    "/Library/Keychains",
    "/Library/Security",
};

// Closed at every depth below the home. The home's "/Library" is only a root, so without these
// entries a file inside "/Library/Mail" would pass.
constexpr std::array<std::string_view, 11> homeTrees{
    "/Library/Keychains",
    "/Library/Mobile Documents",
    "/Library/CloudStorage",
    "/Library/Mail",
    "/Library/Messages",
    "/Library/Accounts",
    "/Library/Cookies/Cookies.binarycookies",
    "/Library/Application Support/com.apple.TCC",
    "/Library/Application Support/AddressBook",
    "/Library/Calendars",
    "/Library/Containers/com.apple.Notes",
};

// The Linux host's own system trees, which the tables above cannot name.
constexpr std::array<std::string_view, 9> hostTrees{
    "/boot", "/proc", "/sys", "/run", "/var/lib", "/lib", "/lib32", "/lib64", "/libx32",
};

// Linux's counterparts of the macOS folders named above: the place of the users' homes, the mounted
// volumes, the home's settings and data folders and its secrets.
constexpr std::array<std::string_view, 1> hostRoots{"/home"};
// Trees, so a path on a volume mounted below these folders is refused however deep it lies.
constexpr std::array<std::string_view, 3> volumeTrees{"/media", "/mnt", "/run/media"};
// Exact matches: the home's "/.config" is refused, a program's folder inside it is not refused by
// this list.
constexpr std::array<std::string_view, 4> linuxHomeRoots{"/.config", "/.local", "/.local/share", "/.cache"};
// "/.local/share" above protects only itself, so the keyrings below it must be named here as a
// tree.
constexpr std::array<std::string_view, 4> linuxHomeTrees{"/.ssh", "/.gnupg", "/.local/share/keyrings",
                                                         "/.pki"};

// realpath needs every component to exist; a missing or unreadable one gives nullopt and the
// callers fall back on the text they had.
std::optional<std::string> realPath(const std::string& path) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer)) return std::string(buffer);
    return std::nullopt;
}

struct Judged {
    std::string path;
    bool resolved = false;
};

// The real path of the parent folder plus the unresolved last component: a link is judged where it lies.
Judged judgedPath(const std::string& path) {
    const std::string standard = Path::standardize(path);
    // The root has no last component to put back, so it is answered before the split.
    if (standard == "/") return {standard, true};
    std::string parent = Path::parent(standard);
    bool resolved = false;
    // Only the parent is resolved. With /home/ana/l a link to /data, "/home/ana/l/f" becomes
    // "/data/f", but "/home/ana/l" stays as it is, because removing it removes the link and not
    // /data.
    if (auto real = realPath(parent)) {
        parent = *real;
        resolved = true;
    } else if (parent.size() > 1 && parent.back() == '/') {
        parent.pop_back();
    }
    // Joining "/" and "/" would give "//bin", which equals no entry of the lists.
    if (parent == "/") parent.clear();
    return {parent + "/" + Path::lastComponent(standard), resolved};
}

// The home folder resolved once, so its protections hold when it lies behind a link.
const std::string& home() {
    static const std::string resolved = [] {
        const std::string standard = Path::standardize(Home::url());
        return realPath(standard).value_or(standard);
    }();
    return resolved;
}

// A regular file's first 64 KiB; opening never waits on whatever sits at the path.
std::string smallFile(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return text;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char buffer[65536];
        ssize_t n;
        // Each read asks only for the room left, so the text cannot pass 65536 bytes. A read error
        // ends the loop and keeps what came before it.
        while (text.size() < sizeof buffer && (n = ::read(fd, buffer, sizeof buffer - text.size())) != 0) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            text.append(buffer, size_t(n));
        }
    }
    ::close(fd);
    return text;
}

// The XDG user folders of ~/.config/user-dirs.dirs, named in the user's language or as the user set them:
// lines XDG_<NAME>_DIR="$HOME/<folder>" or XDG_<NAME>_DIR="/<folder>".
std::vector<std::string> userFolders(const std::string& h) {
    std::vector<std::string> out;
    std::istringstream file(smallFile(h + "/.config/user-dirs.dirs"));
    for (std::string line; std::getline(file, line);) {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, 4, "XDG_") != 0) continue;
        const size_t equals = line.find('=', start);
        // The four characters before '=' must be "_DIR"; testing equals < 4 first keeps the
        // unsigned subtraction from wrapping round.
        if (equals == std::string::npos || equals < 4 || line.compare(equals - 4, 4, "_DIR") != 0) continue;
        if (equals + 1 >= line.size() || line[equals + 1] != '"') continue;
        std::string value;
        bool closed = false;
        for (size_t i = equals + 2; i < line.size(); ++i) {
            // A backslash makes the next character literal, so an escaped quote does not close the
            // value.
            if (line[i] == '\\' && i + 1 < line.size()) {
                value += line[++i];
            } else if (line[i] == '"') {
                closed = true;
                break;
            } else {
                value += line[i];
            }
        }
        // A value without its closing quote, such as one cut by the size limit, is dropped, since
        // its path may be incomplete.
        if (!closed) continue;
        // $HOME counts only as a whole component: "$HOME/Musik" becomes the home plus "/Musik",
        // while "$HOMEwork" falls to the next test and is skipped for not starting with a slash.
        if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/'))
            value = h + value.substr(5);
        else if (value.empty() || value.front() != '/')
            continue;
        out.push_back(value);
    }
    return out;
}

// The set for rule 5, looked up by exact text, so its entries must have the form judgedPath
// produces. Duplicates between the sources merge in the set.
const std::unordered_set<std::string>& protectedRoots() {
    static const std::unordered_set<std::string> roots = [] {
        const std::string& h = home();
        std::unordered_set<std::string> set;
        for (auto root : systemRoots)
            set.emplace(root);
        for (auto suffix : homeRoots)
            set.emplace(h + std::string(suffix));
        // The home folder's own path text, when it is a link to the resolved one.
        set.emplace(Path::standardize(Home::url()));
        // Each entry present in the home's Library becomes a root, whatever its name or type.
        // Where that folder cannot be opened, nothing is added.
        if (DIR* dir = opendir((h + "/Library").c_str())) {
            while (const dirent* entry = readdir(dir)) {
                const std::string_view name = entry->d_name;
                if (name == "." || name == "..") continue;
                set.emplace(h + "/Library/" + std::string(name));
            }
            closedir(dir);
        }
        for (auto name : libraryRoots)
            set.emplace("/Library/" + std::string(name));
        set.emplace(h + "/Library/Developer/Xcode");
        set.emplace(h + "/Library/Developer/CoreSimulator");
        for (auto relative : homeLibraryRoots)
            set.emplace(h + "/Library/" + std::string(relative));
        for (auto root : hostRoots)
            set.emplace(root);
        for (auto suffix : linuxHomeRoots)
            set.emplace(h + std::string(suffix));
        // Both as written and as judged, since the file may name them through a link.
        for (const auto& folder : userFolders(h)) {
            set.emplace(Path::standardize(folder));
            set.emplace(judgedPath(folder).path);
        }
        return set;
    }();
    return roots;
}

// The list for rule 6. Order does not matter, since a match on any entry gives the same denial.
const std::vector<std::string>& protectedTrees() {
    static const std::vector<std::string> trees = [] {
        const std::string& h = home();
        std::vector<std::string> out;
        for (auto tree : systemTrees)
            out.emplace_back(tree);
        for (auto suffix : homeTrees)
            out.push_back(h + std::string(suffix));
        for (auto tree : hostTrees)
            out.emplace_back(tree);
        for (auto tree : volumeTrees)
            out.emplace_back(tree);
        for (auto suffix : linuxHomeTrees)
            out.push_back(h + std::string(suffix));
        return out;
    }();
    return trees;
}

bool hasScheme(std::string_view location) {
    if (location.empty() || !std::isalpha(static_cast<unsigned char>(location.front()))) return false;
    for (char c : location) {
        if (c == ':') return true;
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

// Rules 3 to 9 on the judged path.
Safety::Verdict decide(const std::string& path) {
    using Safety::Verdict;
    // 3. The per-user temporary folder itself.
    if (auto temp = TempDir::perUser(); temp && path == judgedPath(*temp).path)
        return Verdict::deny("Carpeta temporal del sistema");

    // 4.
    if (path.empty() || path.front() != '/' || path.find("/../") != std::string::npos)
        return Verdict::deny("Ruta no válida");

    // 5.
    if (protectedRoots().count(path)) return Verdict::deny("Carpeta del sistema");

    // 6.
    for (const auto& tree : protectedTrees())
        if (Path::isInside(path, tree)) return Verdict::deny("Zona protegida");

    // 7. Anything inside a photo library package.
    if (path.find(".photoslibrary/") != std::string::npos) return Verdict::deny("Dentro de una fototeca");

    // 8. The root and anything directly below it.
    int pieces = 0;
    // Counts components and stops at two, which is enough to decide: "/" gives 0 and "/data" gives
    // 1, both denied, while "/data/x" gives 2 and passes. Repeated slashes count as one separator.
    for (size_t i = 0; i < path.size() && pieces < 2;) {
        while (i < path.size() && path[i] == '/')
            ++i;
        if (i < path.size()) ++pieces;
        while (i < path.size() && path[i] != '/')
            ++i;
    }
    if (pieces <= 1) return Verdict::deny("Demasiado cerca de la raíz");

    return Verdict::allow();
}

} // namespace

namespace Safety {

// The early denials return the location as it was given, with resolved false; later ones carry the
// path that decide was shown.
Judgement judge(const std::string& location) {
    // 1. Only local file locations.
    std::string path = location;
    if (hasScheme(location)) {
        auto local = Path::fileLocation(location);
        if (!local) return {Verdict::deny("No es un archivo local"), location};
        path = *local;
    }

    // A NUL cuts the text short for the system, which would then act on another path than the one judged.
    if (path.find('\0') != std::string::npos) return {Verdict::deny("Ruta no válida"), location};

    // 2. Real parent plus the unresolved last component.
    bool resolved = false;
    // An empty or relative path is not resolved against the working directory; it goes on as it is
    // and rule 4 denies it.
    if (!path.empty() && path.front() == '/') {
        Judged judged = judgedPath(path);
        path = std::move(judged.path);
        resolved = judged.resolved;
    }
    return {decide(path), path, resolved};
}

// Drops the path the verdict was reached on, so a caller about to remove something needs judge
// instead.
Verdict check(const std::string& location) {
    return judge(location).verdict;
}

bool isAllowed(const std::string& location) {
    return check(location).allowed();
}

// Compares the text as given, without judgedPath, so the path should already be in resolved form.
// Protected trees are not consulted here.
bool isKeptFolder(const std::string& path) {
    return path == home() || Path::isInside(home(), path) || protectedRoots().count(path) > 0;
}

} // namespace Safety
