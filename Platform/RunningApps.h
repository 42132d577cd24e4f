#pragma once
// The user's running regular applications, read from the X window manager (EWMH): a process of ours that
// owns a top-level window of the client list, with its name, bundle and flags, and what can be done to it.
// No X display: no applications, and every action does nothing.
#include "Platform/ProcessTable.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct RunningApp {
    int32_t pid = 0;
    std::string name;
    // Where the application's processes are credited (see bundleOf); empty when its executable is unknown.
    std::string bundle;
    // The bundle, when it is an application bundle ("….app").
    std::optional<std::string> bundleURL;
    std::string iconName; // the theme icon its desktop entry names; empty when none
    bool isHidden = false;
    bool isActive = false;
    uint64_t startTime = 0;        // for the re-check before a signal
    std::vector<uint32_t> windows; // its top-level windows, bottom to top: the last is the most recent
    bool operator==(const RunningApp&) const = default;
};

// An icon of a window (_NET_WM_ICON): rows of 0xAARRGGBB pixels.
struct WindowIcon {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;
    bool operator==(const WindowIcon&) const = default;
};

class RunningApps {
  public:
    struct Bundle {
        std::string path;
        bool isApplication = false; // an application bundle ("….app")
        bool operator==(const Bundle&) const = default;
    };
    // The bundle of an executable: the nearest folder above it named "….app"; else the folder holding it
    // when that is the application's own; else, in a folder that many programs share, the executable
    // itself. Decoded as UTF-8, invalid bytes replaced, as the usage sampler reads paths.
    [[nodiscard]] static Bundle bundleOf(const std::string& executable, const std::string& home);

    // The icon nearest `size` pixels among those of a _NET_WM_ICON value (width, height, then width * height
    // pixels, again and again): the smallest at least that large, else the largest. Absent when none is
    // whole; reading stops at the first malformed one.
    [[nodiscard]] static std::optional<WindowIcon> iconFrom(const std::vector<uint32_t>& values, int size);

    // The folders searched for desktop entries, most important first: the user's, then the system's.
    [[nodiscard]] static std::vector<std::string> defaultApplicationFolders();

    // A connection to `display` (empty: $DISPLAY), made on first use and again after it broke.
    explicit RunningApps(std::string display = {},
                         std::vector<std::string> applicationFolders = defaultApplicationFolders());
    ~RunningApps();
    RunningApps(const RunningApps&) = delete;
    RunningApps& operator=(const RunningApps&) = delete;

    // The program's own connection, on $DISPLAY; never destroyed.
    [[nodiscard]] static RunningApps& shared();

    // An X display is open (or can be opened now).
    [[nodiscard]] bool isConnected();

    // One entry per process, in the order of its first window in the client list.
    [[nodiscard]] std::vector<RunningApp> list();
    [[nodiscard]] std::optional<RunningApp> find(int32_t pid);

    // Each returns whether a request was sent; the window manager carries it out afterwards. Only windows
    // that still name the application's pid are touched.
    bool activate(const RunningApp& app); // raises and focuses its most recent window
    bool hide(const RunningApp& app);     // iconifies every window
    bool unhide(const RunningApp& app);   // maps every window again, then activates
    bool quit(const RunningApp& app);     // asks the window manager to close every window
    bool minimize(const RunningApp& app); // iconifies every window
    // SIGKILL, only while the pid still names that same process of ours (ProcessTable::signal).
    bool forceQuit(const RunningApp& app);

    // The icon of its most recent window nearest `size` pixels (the smallest at least that large, else the
    // largest); absent when the window has none.
    [[nodiscard]] std::optional<WindowIcon> icon(const RunningApp& app, int size);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
