/*
 * Lists the user's graphical applications by joining X window properties, /proc and desktop
 * entries, and acts on them through requests to the window manager. Windows are grouped by the pid
 * they carry, and the process is then checked with ProcessTable. An action receives an application
 * from an earlier list, asks the server which of its windows still carry that pid, and addresses
 * those. Connection, atoms and desktop entries are shared state under one mutex: a public method
 * that uses the display locks it, calls connected and only then uses the rest of Impl. Force
 * quitting bypasses the display and signals the process.
 */
#include "Platform/RunningApps.h"

#include "Core/Format.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

// Last: X11's headers.
#include <xcb/xcb.h>

namespace {

// A display with more windows than this is not read past it.
constexpr uint32_t maxWindows = 4096;
// _NET_WM_ICON read at most this many 32-bit values (4 MiB), and icons at most this wide and high.
constexpr uint32_t maxIconValues = 1u << 20;
constexpr uint32_t maxIconSide = 1024;
// After a failed connection, the next attempt waits this long: a refresh must not keep trying each time.
constexpr auto reconnectPause = std::chrono::seconds(5);

// Positions in atomNames and in Impl::atoms, so a new value needs its string at the same place in
// the list. atomCount stays last, as it sizes both arrays; a forgotten string would leave a null
// pointer for strlen.
enum AtomName {
    clientList,
    clientListStacking,
    activeWindow,
    wmPid,
    wmState,
    wmStateHidden,
    closeWindow,
    wmIcon,
    changeState,
    atomCount
};
constexpr std::array<const char*, atomCount> atomNames = {
    "_NET_CLIENT_LIST", "_NET_CLIENT_LIST_STACKING", "_NET_ACTIVE_WINDOW", "_NET_WM_PID",
    "_NET_WM_STATE",    "_NET_WM_STATE_HIDDEN",      "_NET_CLOSE_WINDOW",  "_NET_WM_ICON",
    "WM_CHANGE_STATE"};

constexpr uint32_t iconicState = 3;   // ICCCM WM_CHANGE_STATE
constexpr uint32_t sourceIsPager = 2; // EWMH: the request comes from a pager or task bar, always honoured
constexpr std::size_t maxEntryBytes = 64 * 1024;
constexpr std::size_t maxEntriesPerFolder = 4096;

// ---- Desktop entries ----

struct DesktopEntry {
    std::string id; // file name without ".desktop"
    std::string name;
    std::string icon;
    std::string wmClass; // StartupWMClass
};

// Folds A to Z only, whatever the locale; other bytes, including those of UTF-8 letters, must be
// identical.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// "es_ES.UTF-8@euro" -> {"es_ES", "es"}: the localised keys to try, most precise first.
std::vector<std::string> localeKeys() {
    const char* value = nullptr;
    // The first variable that is set and not empty decides alone: LC_ALL=C with LANG=es_ES gives
    // no keys, so the plain Name is used.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = std::getenv(variable); v && *v) {
            value = v;
            break;
        }
    if (!value) return {};
    std::string locale = value;
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX") return {};
    std::vector<std::string> keys{locale};
    // A locale without a country, such as "es", gives just the one key.
    if (const auto underscore = locale.find('_'); underscore != std::string::npos)
        keys.push_back(locale.substr(0, underscore));
    return keys;
}

std::optional<std::string> readSmall(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> data;
    // The check is made on the open descriptor, so it concerns the very file that is read.
    // Folders, devices and files over 64 KiB give no data.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && std::size_t(st.st_size) <= maxEntryBytes) {
        std::string content(std::size_t(st.st_size), '\0');
        std::size_t got = 0;
        // A read may return less than asked, hence the loop. If the file shrank in the meantime,
        // the resize below removes the unused zeros.
        while (got < content.size()) {
            const ssize_t n = ::read(fd, content.data() + got, content.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += std::size_t(n);
        }
        content.resize(got);
        data = std::move(content);
    }
    ::close(fd);
    return data;
}

// The [Desktop Entry] group of one file; absent when it hides itself.
std::optional<DesktopEntry> parseEntry(std::string id, std::string_view text,
                                       const std::vector<std::string>& locales) {
    DesktopEntry entry{std::move(id), {}, {}, {}};
    // Slot i belongs to locales[i], so the preference follows the locales and not the order of
    // lines in the file.
    std::vector<std::string> localised(locales.size());
    bool inGroup = false;
    bool hidden = false;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        // The last line may lack a newline; min keeps the step inside the text, which ends the
        // loop.
        text.remove_prefix(std::min(end + 1, text.size()));
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // Other groups, such as those of desktop actions, have Name and Icon keys of their
            // own, which would otherwise overwrite the entry's.
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inGroup) continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        std::string_view key = line.substr(0, equals);
        while (!key.empty() && key.back() == ' ')
            key.remove_suffix(1);
        std::string_view value = line.substr(equals + 1);
        while (!value.empty() && value.front() == ' ')
            value.remove_prefix(1);
        // When a key is repeated, the last line counts. A localised key is the locale plus six
        // characters: for "es", "Name[es]" has 2 + 6 = 8.
        if (key == "Name")
            entry.name = value;
        else if (key == "Icon")
            entry.icon = value;
        else if (key == "StartupWMClass")
            entry.wmClass = value;
        else if (key == "Hidden")
            hidden = value == "true";
        else
            for (std::size_t i = 0; i < locales.size(); ++i)
                if (key.size() == locales[i].size() + 6 && key.substr(0, 5) == "Name[" &&
                    key.substr(5, locales[i].size()) == locales[i] && key.back() == ']')
                    localised[i] = value;
    }
    if (hidden) return std::nullopt;
    // The most precise translation that is not empty replaces the plain name; with none, Name
    // stays.
    for (const auto& name : localised)
        if (!name.empty()) {
            entry.name = name;
            break;
        }
    // Only the name is converted, being meant for display; id, icon and wmClass keep the bytes of
    // the file.
    entry.name = Text::fromUtf8Lossy(entry.name);
    return entry;
}

// The desktop entries of the application folders, read again only when one of the folders changed.
class DesktopEntries {
  public:
    // The pointer leads into entries_ and holds until a later call reads the folders again, so
    // callers copy what they need before calling again. Null when nothing matches.
    const DesktopEntry* match(const std::vector<std::string>& folders, std::string_view instance,
                              std::string_view wmClass) {
        refresh(folders);
        for (const auto& entry : entries_) {
            // A StartupWMClass replaces the file name as the key; it is not tried in addition. The
            // first entry that fits either window name is taken, so earlier folders come first.
            const std::string& key = entry.wmClass.empty() ? entry.id : entry.wmClass;
            if ((!wmClass.empty() && equalsIgnoringCase(key, wmClass)) ||
                (!instance.empty() && equalsIgnoringCase(key, instance)))
                return &entry;
        }
        return nullptr;
    }

  private:
    void refresh(const std::vector<std::string>& folders) {
        std::vector<int64_t> stamps;
        stamps.reserve(folders.size());
        // Adding, removing or renaming an entry changes its folder's modification time. A folder
        // that cannot be examined has -1, so its later appearance also counts as a change.
        for (const auto& folder : folders) {
            struct stat st {};
            stamps.push_back(::stat(folder.c_str(), &st) == 0
                                 ? int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec
                                 : -1);
        }
        // Without read_, an empty folder list would equal the initial empty stamps_ and look
        // already read.
        if (read_ && stamps == stamps_) return;
        read_ = true;
        stamps_ = std::move(stamps);
        entries_.clear();
        const auto locales = localeKeys();
        std::vector<std::string> seen; // an id found in an earlier folder shadows the later ones
        for (const auto& folder : folders) {
            DIR* dir = ::opendir(folder.c_str());
            if (!dir) continue;
            std::size_t count = 0;
            while (const dirent* item = ::readdir(dir)) {
                const std::string_view file = item->d_name;
                constexpr std::string_view suffix = ".desktop";
                if (file.size() <= suffix.size() || file.substr(file.size() - suffix.size()) != suffix)
                    continue;
                // Counts the .desktop files met, including shadowed and unreadable ones, so the
                // work per folder is bounded.
                if (++count > maxEntriesPerFolder) break;
                std::string id(file.substr(0, file.size() - suffix.size()));
                if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
                // Noted before the file is read or parsed: an entry with Hidden=true in the user's
                // folder thereby also hides the system's entry of the same id.
                seen.push_back(id);
                const auto text = readSmall(Path::join(folder, file));
                if (!text) continue;
                if (auto entry = parseEntry(std::move(id), *text, locales))
                    entries_.push_back(std::move(*entry));
            }
            ::closedir(dir);
        }
    }

    bool read_ = false;
    std::vector<int64_t> stamps_;
    std::vector<DesktopEntry> entries_;
};

// ---- The bundle rule ----

bool isSharedFolder(const std::string& folder, const std::string& home) {
    // Folders where many unrelated programs live, so the folder cannot stand for one of them. They
    // are compared whole: "/opt" is shared, "/opt/tool" is not.
    static constexpr std::array<std::string_view, 15> shared = {"/",
                                                                "/usr/bin",
                                                                "/bin",
                                                                "/usr/sbin",
                                                                "/sbin",
                                                                "/usr/local/bin",
                                                                "/usr/local/sbin",
                                                                "/usr/libexec",
                                                                "/usr/games",
                                                                "/usr/lib",
                                                                "/usr/local/lib",
                                                                "/opt",
                                                                "/usr",
                                                                "/usr/local",
                                                                "/tmp"};
    if (std::find(shared.begin(), shared.end(), folder) != shared.end()) return true;
    if (!home.empty() &&
        (folder == home || folder == Path::join(home, "bin") || folder == Path::join(home, ".local/bin")))
        return true;
    // /usr/lib/<multiarch triplet>, such as /usr/lib/x86_64-linux-gnu.
    return Path::parent(folder) == "/usr/lib" &&
           Path::lastComponent(folder).find("-linux-") != std::string::npos;
}

} // namespace

// ---- The connection ----

struct RunningApps::Impl {
    // Guards everything below. The methods of Impl do not lock; they expect the caller to hold it
    // and, apart from connected and disconnect, a connection that is not null.
    std::mutex mutex;
    std::string display;
    std::vector<std::string> folders;
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    std::array<xcb_atom_t, atomCount> atoms{};
    std::string host;
    // Time of the last attempt that did not succeed; empty after a success.
    std::optional<std::chrono::steady_clock::time_point> failedAt;
    DesktopEntries entries;

    ~Impl() { disconnect(); }

    void disconnect() {
        if (connection) xcb_disconnect(connection);
        connection = nullptr;
    }

    bool connected() {
        // A connection that the server closed keeps its pointer but reports an error, and is then
        // dropped and opened anew.
        if (connection && !xcb_connection_has_error(connection)) return true;
        disconnect();
        const auto now = std::chrono::steady_clock::now();
        if (failedAt && now - *failedAt < reconnectPause) return false;
        // Set before trying, so the early returns below count as failures without further code.
        // After a failure at second 10, calls before second 15 answer false at once.
        failedAt = now;
        if (display.empty() && !std::getenv("DISPLAY")) return false;
        int screen = 0;
        xcb_connection_t* c = xcb_connect(display.empty() ? nullptr : display.c_str(), &screen);
        // xcb_connect returns an object even on failure, and that object has to be released too.
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return false;
        }
        auto roots = xcb_setup_roots_iterator(xcb_get_setup(c));
        // Advances to the screen the display name asked for; a number beyond the last screen
        // leaves nothing in the iterator and is refused below.
        for (int i = 0; i < screen && roots.rem; ++i)
            xcb_screen_next(&roots);
        if (!roots.rem) {
            xcb_disconnect(c);
            return false;
        }
        // All names are sent before the first answer is awaited, which costs one round trip
        // instead of one per atom.
        std::array<xcb_intern_atom_cookie_t, atomCount> cookies{};
        for (int i = 0; i < atomCount; ++i)
            cookies[i] = xcb_intern_atom(c, 0, uint16_t(std::strlen(atomNames[i])), atomNames[i]);
        bool complete = true;
        // Continues after a failed atom so that the remaining replies and errors are still
        // collected and freed.
        for (int i = 0; i < atomCount; ++i) {
            xcb_generic_error_t* error = nullptr;
            xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookies[i], &error);
            std::free(error);
            complete = complete && reply;
            if (reply) atoms[i] = reply->atom;
            std::free(reply);
        }
        if (!complete) {
            xcb_disconnect(c);
            return false;
        }
        // One byte less is offered than the array has, so the name ends in a zero even when it was
        // cut.
        char name[256] = {};
        // If the name cannot be had, host is empty and list accepts no window, since it refuses
        // empty machine names.
        host = ::gethostname(name, sizeof name - 1) == 0 ? name : "";
        root = roots.data->root;
        // Assigned only after every step worked, so other methods never meet a connection without
        // its atoms and root.
        connection = c;
        failedAt.reset();
        return true;
    }

    // Errors of requests whose replies nobody waits for queue up as events; nothing else arrives.
    void drain() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection))
            std::free(event);
    }

    using Reply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>;

    // The length is in units of four bytes whatever the property's format: 64 allows 256 bytes of
    // text. This only sends the request; take waits for the answer.
    xcb_get_property_cookie_t ask(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                  uint32_t values) {
        return xcb_get_property(connection, 0, window, property, type, 0, values);
    }

    Reply take(xcb_get_property_cookie_t cookie) {
        // Asking for the error here keeps it out of the event queue. On failure the reply is null,
        // which values and text turn into an empty result.
        xcb_generic_error_t* error = nullptr;
        Reply reply(xcb_get_property_reply(connection, cookie, &error), &std::free);
        std::free(error);
        return reply;
    }

    static std::vector<uint32_t> values(const Reply& reply) {
        // Other programs write these properties, so the format is checked before the bytes are
        // read as 32-bit numbers. A missing property has format 0 and gives an empty list.
        if (!reply || reply->format != 32) return {};
        const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
        // The length comes in bytes: 12 bytes are 3 values.
        return {data, data + xcb_get_property_value_length(reply.get()) / 4};
    }

    static std::string text(const Reply& reply) {
        if (!reply || reply->format != 8) return {};
        const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
        // Built with its length because WM_CLASS holds zeros between its parts.
        return {data, std::size_t(xcb_get_property_value_length(reply.get()))};
    }

    // The windows of `app` that still carry its pid.
    std::vector<uint32_t> stillOwned(const RunningApp& app) {
        // Requests go out together and the answers are read afterwards, so many windows still cost
        // about one round trip.
        std::vector<xcb_get_property_cookie_t> cookies;
        cookies.reserve(app.windows.size());
        for (const uint32_t window : app.windows)
            cookies.push_back(ask(window, atoms[wmPid], XCB_ATOM_CARDINAL, 1));
        // A closed window, or an id now used by another process, fails the pid test and drops out.
        // The order of app.windows is kept, so the last one is still the highest of those left.
        std::vector<uint32_t> owned;
        for (std::size_t i = 0; i < cookies.size(); ++i) {
            const auto pid = values(take(cookies[i]));
            if (pid.size() == 1 && int64_t(pid[0]) == int64_t(app.pid)) owned.push_back(app.windows[i]);
        }
        return owned;
    }

    void message(xcb_window_t window, xcb_atom_t type, std::array<uint32_t, 5> data) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = type;
        std::memcpy(event.data.data32, data.data(), sizeof event.data.data32);
        // Sent to the root window with the masks a window manager listens on, while event.window
        // names the window meant. The event only enters the output buffer; callers must flush.
        xcb_send_event(connection, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    }

    std::vector<RunningApp> list();
};

// Expects connected() to have answered true. First it collects properties, then groups windows
// into candidates by pid, and last checks each candidate's process and fills in name, icon and
// order.
std::vector<RunningApp> RunningApps::Impl::list() {
    drain();
    // The client list decides which windows count; the stacking list only orders them.
    const auto clientsAsked = ask(root, atoms[clientList], XCB_ATOM_WINDOW, maxWindows);
    const auto stackingAsked = ask(root, atoms[clientListStacking], XCB_ATOM_WINDOW, maxWindows);
    const auto activeAsked = ask(root, atoms[activeWindow], XCB_ATOM_WINDOW, 1);
    const auto clients = values(take(clientsAsked));
    const auto stacking = values(take(stackingAsked));
    const auto active = values(take(activeAsked));
    // 0 is no window in X, so with no active window no application is marked active.
    const uint32_t activeId = active.size() == 1 ? active[0] : 0;

    // Every property of every window asked at once: one round trip to the server.
    struct Asked {
        xcb_get_property_cookie_t pid, machine, wmClass, state;
    };
    std::vector<Asked> asked;
    asked.reserve(clients.size());
    for (const uint32_t window : clients)
        asked.push_back({ask(window, atoms[wmPid], XCB_ATOM_CARDINAL, 1),
                         ask(window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_ANY, 64),
                         ask(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256),
                         ask(window, atoms[wmState], XCB_ATOM_ATOM, 64)});

    struct Candidate {
        int32_t pid = 0;
        std::vector<uint32_t> windows;
        // Starts true and is cleared by the first window without the hidden state, so one visible
        // window makes the application visible.
        bool allHidden = true;
        std::string instance, wmClass;
    };
    std::vector<Candidate> candidates;
    std::unordered_map<int32_t, std::size_t> index;
    for (std::size_t i = 0; i < clients.size(); ++i) {
        // All four replies are taken before the window is judged, so a skipped window leaves none
        // waiting in the connection.
        const auto pid = values(take(asked[i].pid));
        const Reply machineReply = take(asked[i].machine);
        // A name longer than we read may go on past its padding with another host's.
        std::string machine =
            machineReply && machineReply->bytes_after == 0 ? text(machineReply) : std::string();
        const std::string classes = text(take(asked[i].wmClass));
        const auto state = values(take(asked[i].state));
        while (!machine.empty() && machine.back() == '\0')
            machine.pop_back();
        // A window without a real pid of ours on this machine names no process we may act on.
        if (pid.size() != 1 || !ProcessTable::isRealPid(pid[0]) || machine.empty() || machine != host)
            continue;
        const int32_t owner = int32_t(pid[0]);
        // Holds positions, not pointers, because candidates moves its elements as it grows. The
        // size offered here is the place a new candidate is about to take.
        auto [at, added] = index.try_emplace(owner, candidates.size());
        if (added) {
            Candidate candidate;
            candidate.pid = owner;
            // "instance\0class\0"
            const std::size_t split = classes.find('\0');
            // "editor\0Editor\0" gives instance "editor" and class "Editor". Without a zero the
            // whole text is the instance and the class stays empty. The first window of a process
            // supplies both.
            candidate.instance = classes.substr(0, split);
            if (split != std::string::npos) {
                candidate.wmClass = classes.substr(split + 1);
                candidate.wmClass = candidate.wmClass.substr(0, candidate.wmClass.find('\0'));
            }
            candidates.push_back(std::move(candidate));
        }
        // Taken after the push above, which may have moved the elements.
        Candidate& candidate = candidates[at->second];
        candidate.windows.push_back(clients[i]);
        if (std::find(state.begin(), state.end(), atoms[wmStateHidden]) == state.end())
            candidate.allHidden = false;
    }

    std::vector<RunningApp> apps;
    apps.reserve(candidates.size());
    for (auto& candidate : candidates) {
        // The pid is merely what the window's program wrote, so /proc must confirm that the
        // process exists and belongs to this user.
        if (!ProcessTable::isOurs(candidate.pid)) continue;
        const auto stat = ProcessTable::stat(candidate.pid);
        // A zombie has ended and only awaits its parent. The start time kept below is what
        // forceQuit later compares.
        if (!stat || stat->state == 'Z') continue;
        RunningApp app;
        app.pid = candidate.pid;
        app.startTime = stat->startTime;
        if (const auto executable = ProcessTable::executable(candidate.pid)) {
            auto bundle = bundleOf(*executable, Home::url());
            // Copied first, because the next line may move the path away.
            app.bundle = bundle.path;
            if (bundle.isApplication) app.bundleURL = std::move(bundle.path);
        }
        // The entry stays valid for this pass only, since the next match may read the folders
        // again; name and icon are copied here.
        const DesktopEntry* entry = entries.match(folders, candidate.instance, candidate.wmClass);
        if (entry && !entry->name.empty())
            app.name = entry->name;
        else if (!candidate.wmClass.empty())
            app.name = Text::fromUtf8Lossy(candidate.wmClass);
        else
            app.name = Text::fromUtf8Lossy(stat->command);
        if (entry) app.iconName = entry->icon;
        app.isHidden = candidate.allHidden;
        app.isActive = std::find(candidate.windows.begin(), candidate.windows.end(), activeId) !=
                       candidate.windows.end();
        // Bottom to top, as the window manager stacks them; a window it does not list keeps its place first.
        const auto height = [&](uint32_t window) {
            const auto at = std::find(stacking.begin(), stacking.end(), window);
            return at == stacking.end() ? -1 : int64_t(at - stacking.begin());
        };
        // With stacking {7, 3, 9}, windows {9, 7, 5} have heights 2, 0 and -1 and become {5, 7,
        // 9}. Activating, unhiding and fetching the icon rely on the last being the topmost. The
        // stable sort keeps unlisted windows in client-list order.
        std::stable_sort(candidate.windows.begin(), candidate.windows.end(),
                         [&](uint32_t a, uint32_t b) { return height(a) < height(b); });
        app.windows = std::move(candidate.windows);
        apps.push_back(std::move(app));
    }
    return apps;
}

// ---- Public ----

RunningApps::Bundle RunningApps::bundleOf(const std::string& executable, const std::string& home) {
    const std::string path = Text::fromUtf8Lossy(executable);
    constexpr std::string_view suffix = ".app";
    // Climbs from the executable's folder, so the innermost bundle wins:
    // "/Apps/A.app/Contents/MacOS/a" gives "/Apps/A.app". The climb ends at the root, or at an
    // empty parent for a path without one.
    for (std::string folder = Path::parent(path); folder != "/" && !folder.empty();
         folder = Path::parent(folder)) {
        const std::string name = Path::lastComponent(folder);
        if (name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            return {folder, true};
    }
    const std::string folder = Path::parent(path);
    // "/usr/bin/tool" stands for itself, or all programs there would count as one application;
    // "/opt/tool/run" is represented by "/opt/tool".
    if (isSharedFolder(folder, home)) return {path, false};
    return {folder, false};
}

std::vector<std::string> RunningApps::defaultApplicationFolders() {
    std::vector<std::string> folders;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // The user's folder goes first because earlier folders shadow later ones. A relative
    // XDG_DATA_HOME is ignored in favour of the default.
    folders.push_back(dataHome && dataHome[0] == '/' ? Path::join(dataHome, "applications")
                                                     : Home::path(".local/share/applications"));
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::string_view dirs = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
    while (!dirs.empty()) {
        const std::size_t end = std::min(dirs.find(':'), dirs.size());
        const std::string_view dir = dirs.substr(0, end);
        // Empty and relative parts are passed over: "/a::b:/c" yields the applications folders of
        // "/a" and "/c".
        if (!dir.empty() && dir.front() == '/') folders.push_back(Path::join(dir, "applications"));
        dirs.remove_prefix(std::min(end + 1, dirs.size()));
    }
    return folders;
}

std::optional<WindowIcon> RunningApps::iconFrom(const std::vector<uint32_t>& data, int size) {
    std::optional<WindowIcon> best;
    // The data is a run of images, each a width, a height and then width * height pixels. Both
    // numbers must be there before they are read.
    for (std::size_t at = 0; at + 2 <= data.size();) {
        const uint32_t width = data[at], height = data[at + 1];
        // Stops instead of skipping, because without a believable size the start of the next image
        // is unknown. Images already found still count.
        if (width == 0 || height == 0 || width > maxIconSide || height > maxIconSide) break;
        const std::size_t pixels = std::size_t(width) * height;
        // Refuses an image cut off by the read limit or by its sender. The loop condition
        // guarantees at + 2 <= size, so the subtraction cannot wrap.
        if (pixels > data.size() - at - 2) break;
        const auto begin = data.begin() + std::ptrdiff_t(at + 2);
        const int side = int(std::max(width, height));
        const int bestSide = best ? std::max(best->width, best->height) : 0;
        // Below the wanted size larger is better; from there on, the smallest that still suffices.
        // For size 48 and sides 16, 32, 128, 64, the choice moves through each in turn and ends at
        // 64. On equal sides the earlier image stays.
        const bool better = !best || (bestSide < size ? side > bestSide : side >= size && side < bestSide);
        if (better) best = WindowIcon{int(width), int(height), {begin, begin + std::ptrdiff_t(pixels)}};
        at += 2 + pixels;
    }
    return best;
}

// Only stores the settings; the first method that needs the display connects.
RunningApps::RunningApps(std::string display, std::vector<std::string> applicationFolders)
    : impl_(std::make_unique<Impl>()) {
    impl_->display = std::move(display);
    impl_->folders = std::move(applicationFolders);
}

// Defined here because destroying the unique_ptr needs the complete Impl.
RunningApps::~RunningApps() = default;

RunningApps& RunningApps::shared() {
    // Never deleted, so code that runs during program exit can still use it.
    static RunningApps* const instance = new RunningApps();
    return *instance;
}

bool RunningApps::isConnected() {
    std::lock_guard lock(impl_->mutex);
    return impl_->connected();
}

std::vector<RunningApp> RunningApps::list() {
    std::lock_guard lock(impl_->mutex);
    // An empty list can mean no display or no applications; isConnected tells them apart.
    if (!impl_->connected()) return {};
    return impl_->list();
}

std::optional<RunningApp> RunningApps::find(int32_t pid) {
    // list takes the mutex itself, so it must not be held here: locking it twice in one thread is
    // undefined. The whole list is built to find one pid.
    for (auto& app : list())
        if (app.pid == pid) return std::move(app);
    return std::nullopt;
}

// True means the request was written to the server, not that the window manager followed it. Only
// the topmost window still owned is addressed.
bool RunningApps::activate(const RunningApp& app) {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->connected()) return false;
    const auto windows = impl_->stillOwned(app);
    if (windows.empty()) return false;
    impl_->message(windows.back(), impl_->atoms[activeWindow], {sourceIsPager, XCB_CURRENT_TIME, 0, 0, 0});
    return xcb_flush(impl_->connection) > 0;
}

bool RunningApps::hide(const RunningApp& app) {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->connected()) return false;
    const auto windows = impl_->stillOwned(app);
    // The request goes to each window, since an application counts as hidden only when all of its
    // windows are.
    for (const uint32_t window : windows)
        impl_->message(window, impl_->atoms[changeState], {iconicState, 0, 0, 0, 0});
    return !windows.empty() && xcb_flush(impl_->connection) > 0;
}

bool RunningApps::minimize(const RunningApp& app) {
    return hide(app);
}

bool RunningApps::unhide(const RunningApp& app) {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->connected()) return false;
    const auto windows = impl_->stillOwned(app);
    if (windows.empty()) return false;
    // Mapping a window brings it back from the iconic state. All are mapped before the topmost is
    // activated, so that it ends up with the focus.
    for (const uint32_t window : windows)
        xcb_map_window(impl_->connection, window);
    impl_->message(windows.back(), impl_->atoms[activeWindow], {sourceIsPager, XCB_CURRENT_TIME, 0, 0, 0});
    return xcb_flush(impl_->connection) > 0;
}

bool RunningApps::quit(const RunningApp& app) {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->connected()) return false;
    const auto windows = impl_->stillOwned(app);
    // A request to close, which the program may answer with a question or ignore. In this message
    // the time comes first and the source second, the reverse of the activation message.
    for (const uint32_t window : windows)
        impl_->message(window, impl_->atoms[closeWindow], {XCB_CURRENT_TIME, sourceIsPager, 0, 0, 0});
    return !windows.empty() && xcb_flush(impl_->connection) > 0;
}

// Takes no lock and works without a display. The start time from the listing keeps the signal from
// a newer process that got the same pid.
bool RunningApps::forceQuit(const RunningApp& app) {
    return ProcessTable::signal(app.pid, app.startTime, SIGKILL);
}

std::optional<WindowIcon> RunningApps::icon(const RunningApp& app, int size) {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->connected()) return std::nullopt;
    const auto windows = impl_->stillOwned(app);
    if (windows.empty()) return std::nullopt;
    // Reads the icons of the topmost owned window only. A longer property is cut at the limit, and
    // iconFrom leaves out the image that was cut.
    const auto data = Impl::values(
        impl_->take(impl_->ask(windows.back(), impl_->atoms[wmIcon], XCB_ATOM_CARDINAL, maxIconValues)));
    return iconFrom(data, size);
}
