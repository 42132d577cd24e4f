/*
 * Starts an X server and then a window manager on it, both held as Spawned children. The server
 * reports its display number through a pipe and name_ is made from it; a probe window then shows
 * whether the manager is at work. Each failure puts a text in problem_ and ends the constructor,
 * so name_ can be set although the manager failed.
 */
#include "support/VirtualDisplay.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include <xcb/xcb.h>

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    // The 0 asks the server to create the atom if needed, so the name has a value even before the
    // manager uses it.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : 0;
    std::free(reply);
    return value;
}

bool listed(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t clientList, xcb_window_t window) {
    // The length limit is in 4-byte units, so up to 4096 windows are read.
    xcb_get_property_reply_t* property = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, clientList, XCB_ATOM_WINDOW, 0, 4096), nullptr);
    bool found = false;
    if (property) {
        const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(property));
        // The value length is in bytes and each window id takes 4, so 12 bytes hold three windows.
        // A missing property has length 0 and finds nothing.
        for (int i = 0; i < xcb_get_property_value_length(property) / 4; ++i)
            found = found || windows[i] == window;
    }
    std::free(property);
    return found;
}

// Whether the window manager manages new windows: a probe window must reach its client list, then leave
// it again. A window mapped while the manager is still starting is lost, so the probe maps again.
bool managesWindows(const std::string& display) {
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    bool managed = false;
    // xcb_connect returns an object even on failure, so the error check decides and the disconnect
    // below runs either way.
    if (!xcb_connection_has_error(connection)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const xcb_atom_t clientList = atom(connection, "_NET_CLIENT_LIST");
        const xcb_window_t probe = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        // Up to 100 maps, each followed by ten looks 10 ms apart, give the manager about 10
        // seconds.
        for (int attempt = 0; attempt < 100 && !managed; ++attempt) {
            xcb_map_window(connection, probe);
            // Requests are buffered, so the map must be flushed to reach the server before the
            // wait.
            xcb_flush(connection);
            for (int i = 0; i < 10 && !managed; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                managed = listed(connection, screen->root, clientList, probe);
            }
        }
        xcb_destroy_window(connection, probe);
        xcb_flush(connection);
        // Waits up to about 5 seconds for the destroyed probe to leave the list, so that callers
        // don't find it there.
        for (int i = 0; i < 500 && managed && listed(connection, screen->root, clientList, probe); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    xcb_disconnect(connection);
    return managed;
}

} // namespace

VirtualDisplay::VirtualDisplay() {
    for (const char* program : {"/usr/bin/Xvfb", "/usr/bin/openbox"})
        if (::access(program, X_OK) != 0) {
            problem_ = std::string(program) + " is not installed (scripts/setup installs it)";
            return;
        }
    int pipe[2];
    // Close-on-exec keeps both ends out of other programs; the server gets the write end as its
    // descriptor 3.
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        problem_ = "no pipe";
        return;
    }
    server_ =
        std::make_unique<Spawned>("/usr/bin/Xvfb",
                                  std::vector<std::string>{"-displayfd", "3", "-screen", "0", "1280x800x24",
                                                           "-nolisten", "tcp", "-noreset"},
                                  std::vector<std::string>{}, pipe[1]);
    ::close(pipe[1]);
    // Xvfb writes the display number it chose, then a newline.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // The number may arrive in pieces, so reading goes on until the newline shows it is complete.
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{pipe[0], POLLIN, 0};
        // Wakes at least every 200 ms to check the deadline again.
        if (::poll(&ready, 1, 200) <= 0) continue;
        char buffer[32];
        const ssize_t n = ::read(pipe[0], buffer, sizeof buffer);
        // The write end is closed on this side, so a server that exits early gives end of file
        // here instead of using up the 15 seconds.
        if (n <= 0) break;
        number.append(buffer, std::size_t(n));
    }
    ::close(pipe[0]);
    if (number.find('\n') == std::string::npos) {
        problem_ = "Xvfb named no display";
        return;
    }
    // For "99" and a newline the name becomes ":99".
    name_ = ":" + number.substr(0, number.find('\n'));

    // Home and the XDG folders point into home_, so the manager doesn't take the user's own
    // settings from there.
    manager_ = std::make_unique<Spawned>("/usr/bin/openbox", std::vector<std::string>{"--sm-disable"},
                                         std::vector<std::string>{variable(), "HOME=" + home_.root(),
                                                                  "XDG_CONFIG_HOME=" + home_.path("config"),
                                                                  "XDG_CACHE_HOME=" + home_.path("cache"),
                                                                  "XDG_DATA_HOME=" + home_.path("data")});
    if (managesWindows(name_)) return;
    problem_ = "openbox did not start on " + name_;
}

VirtualDisplay::~VirtualDisplay() {
    // The manager is a client of the server, so it is ended first, while its display still exists.
    manager_.reset();
    server_.reset();
}
