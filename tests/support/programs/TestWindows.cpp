// A tiny X client for window-manager tests: maps one top-level window per argument and closes a window
// when the window manager asks it to (WM_DELETE_WINDOW), ending when none is left.
// Each argument is a list of key=value pairs separated by commas:
//   class=Editor   WM_CLASS (instance: the same text in lower case) and the title
//   pid=self|none|0|max|bytes|N   _NET_WM_PID: this process, absent, 0, 0xFFFFFFFF, this process's as four
//                 bytes instead of a number, or N (self by default)
//   machine=self|other|none  WM_CLIENT_MACHINE: this host, another name or absent (self by default)
//   icon=yes       a 16 x 16 and a 32 x 32 _NET_WM_ICON
//   hostile=yes    a 200 kB WM_CLASS without a terminator, and WM_CLIENT_MACHINE padded with 100 NULs
//   machine=padded this host, 300 NULs, then another name
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include <xcb/xcb.h>

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : 0;
    std::free(reply);
    return value;
}

std::map<std::string, std::string> options(const std::string& argument) {
    std::map<std::string, std::string> out{{"class", "Window"}, {"pid", "self"}, {"machine", "self"}};
    std::size_t at = 0;
    while (at <= argument.size()) {
        const std::size_t end = std::min(argument.find(',', at), argument.size());
        const std::string pair = argument.substr(at, end - at);
        const std::size_t equals = pair.find('=');
        if (equals != std::string::npos) out[pair.substr(0, equals)] = pair.substr(equals + 1);
        at = end + 1;
    }
    return out;
}

void property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type, uint8_t format,
              const void* data, uint32_t count) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, name, type, format, count, data);
}

} // namespace

int main(int argc, char** argv) {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) return 2;
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&roots);
    xcb_screen_t* screen = roots.data;
    const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS"), deleteWindow = atom(c, "WM_DELETE_WINDOW"),
                     wmPid = atom(c, "_NET_WM_PID"), wmIcon = atom(c, "_NET_WM_ICON");
    char host[256] = {};
    gethostname(host, sizeof host - 1);

    int open = 0;
    for (int i = 1; i < argc; ++i) {
        auto o = options(argv[i]);
        const xcb_window_t window = xcb_generate_id(c);
        const uint32_t values[] = {screen->white_pixel};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 20 * i, 20 * i, 200, 120, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
        std::string instance = o["class"];
        for (auto& ch : instance)
            ch = char(std::tolower(static_cast<unsigned char>(ch)));
        std::string classes = instance + '\0' + o["class"] + '\0';
        const bool hostile = o["hostile"] == "yes";
        if (hostile) classes = std::string(200000, 'x');
        property(c, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, classes.data(), uint32_t(classes.size()));
        property(c, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, o["class"].data(),
                 uint32_t(o["class"].size()));
        std::string machine = o["machine"] == "self" || o["machine"] == "padded" ? host
                              : o["machine"] == "other"                          ? "elsewhere"
                                                                                 : "";
        if (hostile) machine += std::string(100, '\0');
        if (o["machine"] == "padded") machine += std::string(300, '\0') + "elsewhere";
        if (!machine.empty())
            property(c, window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8, machine.data(),
                     uint32_t(machine.size()));
        if (o["pid"] != "none") {
            const uint32_t pid = o["pid"] == "self" || o["pid"] == "bytes" ? uint32_t(getpid())
                                 : o["pid"] == "max"                       ? 0xFFFFFFFFu
                                                     : uint32_t(std::strtoul(o["pid"].c_str(), nullptr, 10));
            if (o["pid"] == "bytes")
                property(c, window, wmPid, XCB_ATOM_CARDINAL, 8, &pid, 4);
            else
                property(c, window, wmPid, XCB_ATOM_CARDINAL, 32, &pid, 1);
        }
        property(c, window, protocols, XCB_ATOM_ATOM, 32, &deleteWindow, 1);
        if (o["icon"] == "yes") {
            std::vector<uint32_t> icon;
            for (const uint32_t side : {16u, 32u}) {
                icon.push_back(side);
                icon.push_back(side);
                icon.insert(icon.end(), side * side, side == 16 ? 0xffff0000u : 0xff0000ffu);
            }
            property(c, window, wmIcon, XCB_ATOM_CARDINAL, 32, icon.data(), uint32_t(icon.size()));
        }
        xcb_map_window(c, window);
        ++open;
    }
    xcb_flush(c);

    while (open > 0) {
        xcb_generic_event_t* event = xcb_wait_for_event(c);
        if (!event) return 3; // the server went away
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message->type == protocols && message->data.data32[0] == deleteWindow) {
                xcb_destroy_window(c, message->window);
                xcb_flush(c);
                --open;
            }
        }
        std::free(event);
    }
    xcb_disconnect(c);
    return 0;
}
