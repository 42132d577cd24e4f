/*
 * Lists which clients hold or were refused privacy permissions, and resets those permissions
 * through `tccutil`. `load` reads the rows of each database, merges them by client and ties each
 * client to an installed application where one is found. `reset` relies on that link: a client
 * without an application first gets a temporary stub bundle carrying its identifier, which is
 * signed, registered, and removed again after the commands. Commands that fail are repeated
 * together with administrator rights. The stub folder is shared, so resets that need it hold a
 * mutex from building to removal.
 */
#include "Core/Background/PrivacyGrants.h"

#include "Core/Deleter.h"
#include "Core/Shell.h"

#include <plist/plist.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace {

// The databases store service keys with this prefix, while the `tccutil` commands here use them
// without it.
constexpr std::string_view servicePrefix = "kTCCService";

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Explicit ranges keep the test independent of the locale and well defined for negative `char`
// values, such as the bytes of accented letters.
bool isAsciiAlphanumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A tccutil service word: letters and digits ("Camera", "SystemPolicyAllFiles").
bool isServiceKey(std::string_view key) {
    // `all_of` is true for an empty range, so an empty key has to be refused separately.
    return !key.empty() &&
           std::all_of(key.begin(), key.end(), [](char c) { return isAsciiAlphanumeric(c) || c == '_'; });
}

// ---- The service catalogue ----

struct CatalogRow {
    const char* key; // after "kTCCService"
    const char* name;
    // The anchor that `openSettings` appends to its link; several services may share one.
    const char* pane;
};

// The array's size must equal the number of rows. A larger size would leave rows with null keys,
// which `PrivacyService::named` would then compare as strings.
const std::array<CatalogRow, 24>& catalogue() {
    static const std::array<CatalogRow, 24> table = {{
        {"Accessibility", "Accesibilidad", "Privacy_Accessibility"},
        {"PostEvent", "Accesibilidad (control)", "Privacy_Accessibility"},
        {"ScreenCapture", "Grabación de pantalla", "Privacy_ScreenCapture"},
        {"ListenEvent", "Monitorización de entrada", "Privacy_ListenEvent"},
        {"SystemPolicyAllFiles", "Acceso total al disco", "Privacy_AllFiles"},
        {"AppleEvents", "Automatización", "Privacy_Automation"},
        {"Camera", "Cámara", "Privacy_Camera"},
        {"Microphone", "Micrófono", "Privacy_Microphone"},
        {"DeveloperTool", "Herramientas de desarrollo", "Privacy_DevTools"},
        {"SystemPolicyAppBundles", "Gestión de apps", "Privacy_AppBundles"},
        {"SystemPolicyAppData", "Datos de otras apps", "Privacy_AppData"},
        {"SystemPolicyDesktopFolder", "Escritorio", "Privacy_FilesAndFolders"},
        {"SystemPolicyDocumentsFolder", "Documentos", "Privacy_FilesAndFolders"},
        {"SystemPolicyDownloadsFolder", "Descargas", "Privacy_FilesAndFolders"},
        {"SystemPolicyNetworkVolumes", "Volúmenes de red", "Privacy_FilesAndFolders"},
        {"SystemPolicyRemovableVolumes", "Discos extraíbles", "Privacy_FilesAndFolders"},
        {"FileProviderDomain", "Archivos en la nube", "Privacy_FilesAndFolders"},
        {"Photos", "Fotos", "Privacy_Photos"},
        {"AddressBook", "Contactos", "Privacy_Contacts"},
        {"Calendar", "Calendarios", "Privacy_Calendars"},
        {"Reminders", "Recordatorios", "Privacy_Reminders"},
        {"MediaLibrary", "Multimedia y Apple Music", "Privacy_Media"},
        {"SpeechRecognition", "Reconocimiento de voz", "Privacy_SpeechRecognition"},
        {"BluetoothAlways", "Bluetooth", "Privacy_Bluetooth"},
    }};
    return table;
}

// ---- Reading a database ----

struct Row {
    std::string service, client;
    bool isPath = false;
    int authValue = 0;
};

// sqlite's own open() of the file: with O_NONBLOCK, a FIFO swapped in after our check cannot make it wait
// for a writer (the flag changes nothing for regular files).
int nonBlockingOpen(const char* path, int flags, int mode) {
    return ::open(path, flags | O_NONBLOCK, mode);
}

// Replaces the `open` call in sqlite's "unix" VFS, which affects every later sqlite open through
// it in this process. The static makes it happen once, and it must come before a database is
// opened. `xSetSystemCall` exists only from version 3 of the VFS structure.
void makeSqliteOpensNonBlocking() {
    static const bool done = [] {
        sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
        return vfs && vfs->iVersion >= 3 && vfs->xSetSystemCall &&
               vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&nonBlockingOpen)) ==
                   SQLITE_OK;
    }();
    (void)done;
}

bool isRegularFile(const std::string& path) {
    // Opening without blocking keeps a FIFO from hanging the check, and `fstat` then describes the
    // very file that was opened.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular;
}

std::optional<std::string> textColumn(sqlite3_stmt* statement, int column) {
    // The type is checked first because `sqlite3_column_text` would convert a number or blob to
    // text instead of refusing it.
    if (sqlite3_column_type(statement, column) != SQLITE_TEXT) return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    // The length is asked for after the text, since fetching the text may convert the value and
    // change its byte count.
    const int bytes = sqlite3_column_bytes(statement, column);
    if (!text || bytes < 0 || size_t(bytes) > PrivacyGrants::maxTextBytes) return std::nullopt;
    std::string out(text, size_t(bytes));
    // An embedded NUL would cut the value short wherever it is later passed as a C string, so that
    // a different client would be named.
    if (out.find('\0') != std::string::npos) return std::nullopt;
    return out;
}

// Any failure to open or query gives an empty list. Rows already read are kept if stepping stops
// with an error.
std::vector<Row> readDatabase(const std::string& path) {
    std::vector<Row> rows;
    makeSqliteOpensNonBlocking();
    if (!isRegularFile(path)) return rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT service, client, client_type, auth_value FROM access", -1,
                               &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                auto service = textColumn(statement, 0);
                auto client = textColumn(statement, 1);
                // A row with a value of the wrong type is skipped alone; the rest of the table is
                // still read.
                if (!service || !client || sqlite3_column_type(statement, 2) != SQLITE_INTEGER ||
                    sqlite3_column_type(statement, 3) != SQLITE_INTEGER)
                    continue;
                rows.push_back({std::move(*service), std::move(*client),
                                sqlite3_column_int(statement, 2) == 1, sqlite3_column_int(statement, 3)});
            }
        }
        // Reached also when preparing failed, as finalizing a null statement does nothing. It must
        // precede the close, which refuses while a statement is open.
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return rows;
}

std::optional<std::string> registeredApp(const std::string& identifier,
                                         const std::vector<Naming::InstalledBundle>& registry) {
    // The registry holds lower-case identifiers, so only the argument needs lowering. The first
    // matching bundle wins.
    const std::string id = Naming::lowercased(identifier);
    for (const auto& app : registry)
        if (app.id == id) return app.url;
    return std::nullopt;
}

// ---- The stub application ----

// Makes `name` inside the folder `parent` (or finds it there) and opens it; never through a link.
int openOrMakeFolder(int parent, const std::string& name) {
    // An existing entry is accepted here whatever it is; the `openat` flags then refuse it if it
    // is a link or not a folder.
    if (::mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST) return -1;
    return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Owns one descriptor and closes it on every early return of `makeStub`. Copying is deleted
// because two owners would close the same number twice.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int value) : fd(value) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

bool writeFile(int folder, const char* name, std::string_view content, mode_t mode) {
    const int fd = ::openat(folder, name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < content.size()) {
        // `write` may take only part of the content, so the loop resumes at `done`; an interrupted
        // call is simply repeated.
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    // The mode given to `openat` is reduced by the umask and ignored for an existing file, so it
    // is set again here. The stub's script needs its execute bits.
    const bool ok = done == content.size() && ::fchmod(fd, mode) == 0;
    // `close` stands first in the condition so that it runs even when writing failed; its own
    // error also counts as failure.
    return ::close(fd) == 0 && ok;
}

std::string infoPlist(const std::string& identifier) {
    plist_t dict = plist_new_dict();
    // The dictionary takes ownership of each value, so freeing it releases them all.
    plist_dict_set_item(dict, "CFBundleIdentifier", plist_new_string(identifier.c_str()));
    // Must match the name of the script that `makeStub` writes into the MacOS folder.
    plist_dict_set_item(dict, "CFBundleExecutable", plist_new_string("stub"));
    plist_dict_set_item(dict, "CFBundlePackageType", plist_new_string("APPL"));
    plist_dict_set_item(dict, "CFBundleName", plist_new_string("stub"));
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(dict, &xml, &length);
    plist_free(dict);
    std::string out = xml ? std::string(xml, length) : std::string();
    if (xml) plist_to_xml_free(xml);
    return out;
}

// The bundle identifier must already have been checked: it becomes one folder name.
std::optional<std::string> makeStub(const std::string& identifier, const PrivacyGrants::ResetTools& tools) {
    const std::string parent = Path::parent(tools.stubFolder);
    std::error_code ignored;
    std::filesystem::create_directories(parent, ignored);
    // From here down each folder is opened relative to its parent's descriptor, so swapping a path
    // component later cannot redirect the writes. Links are still followed in the parent path
    // itself.
    const Descriptor top(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (top.fd < 0) return std::nullopt;
    const Descriptor stubs(openOrMakeFolder(top.fd, Path::lastComponent(tools.stubFolder)));
    if (stubs.fd < 0) return std::nullopt;
    const std::string bundleName = identifier + ".app";
    const Descriptor bundle(openOrMakeFolder(stubs.fd, bundleName));
    if (bundle.fd < 0) return std::nullopt;
    const Descriptor contents(openOrMakeFolder(bundle.fd, "Contents"));
    if (contents.fd < 0) return std::nullopt;
    const Descriptor macos(openOrMakeFolder(contents.fd, "MacOS"));
    if (macos.fd < 0) return std::nullopt;
    const std::string plist = infoPlist(identifier);
    if (plist.empty() || !writeFile(contents.fd, "Info.plist", plist, 0644)) return std::nullopt;
    if (!writeFile(macos.fd, "stub", "#!/bin/sh\n", 0755)) return std::nullopt;

    // Signing comes after both files are written, because a later change to them would invalidate
    // the signature. The results of both tools are ignored.
    const std::string path = Path::join(tools.stubFolder, bundleName);
    (void)Shell::run(tools.codesign, {"-s", "-", "--force", path}, 15);
    (void)Shell::run(tools.lsregister, {"-f", "-R", path}, 15);
    // Registration may take effect late, so this polls every 100 ms until the identifier resolves.
    // With 20 rounds the pauses add up to about 2 seconds. The path is returned even if it never
    // resolves, and without a `resolves` function all rounds are waited out.
    for (int round = 0; round < tools.waitRounds; ++round) {
        if (tools.resolves && tools.resolves(identifier)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return path;
}

// Unregisters a built stub and deletes the whole stub folder, also what a failed build left.
void removeStub(const std::optional<std::string>& app, const PrivacyGrants::ResetTools& tools) {
    // Unregistering goes first, while the bundle still exists at the path given to the tool.
    if (app) (void)Shell::run(tools.lsregister, {"-u", *app}, 15);
    (void)Deleter::remove({{tools.stubFolder, 0}}, false);
}

} // namespace

PrivacyService PrivacyService::named(const std::string& key) {
    // "kTCCServiceCamera" leaves "Camera", which finds the name "Cámara" and its pane. An unlisted
    // key is shown without the prefix and has no pane; `key` keeps the full form either way.
    if (key.compare(0, servicePrefix.size(), servicePrefix) == 0) {
        const std::string_view rest = std::string_view(key).substr(servicePrefix.size());
        for (const auto& row : catalogue())
            if (rest == row.key) return {key, row.name, std::string(row.pane)};
    }
    return {key, Text::removingAll(key, servicePrefix), std::nullopt};
}

std::string PrivacyClient::name() const {
    if (appURL) return Naming::applicationName(*appURL);
    if (isPath) return Path::lastComponent(client);
    return client;
}

bool PrivacyClient::isOrphan() const {
    // A client with an application is never an orphan. Without one, a path is an orphan once
    // nothing exists there, and a bundle identifier always is.
    return !appURL && (!isPath || !exists(client));
}

std::vector<PrivacyClient::Grant> PrivacyClient::denied() const {
    std::vector<Grant> out;
    std::copy_if(grants.begin(), grants.end(), std::back_inserter(out),
                 [](const Grant& g) { return !g.allowed; });
    return out;
}

namespace PrivacyGrants {

std::vector<PrivacyClient> load(const Locations& where) {
    const auto& registry = where.registry ? *where.registry : Naming::installed();
    // Keyed by the client text, so rows for one client from several databases end up in a single
    // entry.
    std::map<std::string, PrivacyClient> clients;
    for (const auto& database : where.databases) {
        for (auto& row : readDatabase(database)) {
            if (where.ownIdentifier && row.client == *where.ownIdentifier) continue;
            // Values 0 and 1 count as denied, 2 and above as allowed.
            const PrivacyClient::Grant grant{PrivacyService::named(row.service), row.authValue > 1};
            auto [at, added] = clients.try_emplace(row.client);
            PrivacyClient& client = at->second;
            // The kind of client and its application are settled by the first row seen; later rows
            // only add grants.
            if (added) {
                client.client = row.client;
                client.isPath = row.isPath;
                client.appURL = row.isPath ? appContaining(row.client) : registeredApp(row.client, registry);
            }
            // The same grant found in two databases is listed once.
            if (std::find(client.grants.begin(), client.grants.end(), grant) == client.grants.end())
                client.grants.push_back(grant);
        }
    }
    std::vector<PrivacyClient> out;
    out.reserve(clients.size());
    for (auto& [key, client] : clients)
        out.push_back(std::move(client));
    Naming::sortByName(out, [](const PrivacyClient& client) { return client.name(); });
    return out;
}

std::optional<std::string> appContaining(const std::string& path) {
    // The first match picks the outermost bundle:
    // "/Applications/A.app/Contents/B.app/Contents/MacOS/b" gives "/Applications/A.app".
    size_t at = path.find(".app/");
    if (at == std::string::npos) {
        // The length test comes first because `size() - 4` would wrap around for a shorter path
        // and make `compare` throw.
        if (path.size() < 4 || path.compare(path.size() - 4, 4, ".app") != 0) return std::nullopt;
        at = path.find(".app");
    }
    std::string candidate = path.substr(0, at) + ".app";
    if (!exists(candidate)) return std::nullopt;
    return candidate;
}

bool isBundleIdentifier(std::string_view text) {
    // A leading letter or digit keeps the text from being read as a command option, and with
    // slashes excluded below it stays a single path component.
    if (text.empty() || !isAsciiAlphanumeric(text.front()) || text.find("..") != std::string_view::npos)
        return false;
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return isAsciiAlphanumeric(c) || c == '.' || c == '-' || c == '_'; });
}

bool reset(const PrivacyClient& client, const std::vector<PrivacyService>& services,
           const ResetTools& tools) {
    if (client.isPath || !isBundleIdentifier(client.client)) return false;
    // One stub folder serves every reset: those that need it take turns.
    static std::mutex stubTurn;
    // Locked only when a stub is needed, then held until the function returns, so another reset
    // cannot delete the folder while the commands depend on it.
    std::unique_lock<std::mutex> turn(stubTurn, std::defer_lock);
    std::optional<std::string> stub;
    if (!client.appURL) {
        turn.lock();
        // A failed build gives no path, but the commands are still tried.
        stub = makeStub(client.client, tools);
    }

    bool ok = true;
    // The set drops repeated services, so each is reset once.
    std::set<std::string> keys;
    for (const auto& service : services) {
        std::string key = Text::removingAll(service.key, servicePrefix);
        if (isServiceKey(key))
            keys.insert(std::move(key));
        else
            ok = false; // never reaches a command, and is not reported as removed
    }
    std::vector<std::string> failed;
    for (const auto& key : keys)
        if (Shell::run(tools.tccutil, {"reset", key, client.client}, 10).status != 0) failed.push_back(key);
    // All failures go into one script, so administrator rights are requested once. If only
    // "Camera" failed, the script sets rc to 0, runs that reset, sets rc to 1 if it fails, and
    // exits with rc.
    if (!failed.empty()) {
        // Every command's status counts, not only the last one's.
        std::string text = "rc=0";
        for (const auto& key : failed)
            text +=
                "; /usr/bin/tccutil reset " + shellQuote(key) + " " + shellQuote(client.client) + " || rc=1";
        text += "; exit $rc";
        // `Admin::run` stands first so that it runs even when a refused key has already made `ok`
        // false.
        ok = Admin::run(text, tools.elevator) && ok;
    }

    // Runs even when no stub was returned, since a failed build may have left folders behind.
    if (!client.appURL) removeStub(stub, tools);
    return ok;
}

void openSettings(const std::optional<std::string>& pane, const std::string& handler) {
    std::string link = "x-apple.systempreferences:com.apple.preference.security";
    if (pane) {
        const bool valid = !pane->empty() && std::all_of(pane->begin(), pane->end(), [](char c) {
            return isAsciiAlphanumeric(c) || c == '_' || c == '-' || c == '.';
        });
        // A malformed pane opens nothing at all, whereas an absent one opens the general privacy
        // settings.
        if (!valid) return;
        link += "?" + *pane;
    }
    (void)Workspace::open(link, handler);
}

} // namespace PrivacyGrants
