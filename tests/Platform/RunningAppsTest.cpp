// The running applications against a real X server and window manager, with windows of our own clients.
#include "Platform/RunningApps.h"

#include "Core/Format.h"
#include "support/Spawned.h"
#include "support/TempTree.h"
#include "support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace {

// The path comes from the build. The program takes one argument for each window, a comma-separated
// list of properties.
const std::string windowsProgram = QUON_TEST_WINDOWS;

bool eventually(const std::function<bool()>& condition, int timeoutMs = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tried at least once, and the deadline is looked at only after it has
    // failed.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A client with the given windows, waited for until the window manager lists it.
std::unique_ptr<Spawned> client(RunningApps& apps, const VirtualDisplay& display, const std::string& program,
                                const std::vector<std::string>& windows, std::size_t listed) {
    // The child learns which display to use from its environment, so several displays can exist
    // side by side.
    auto child = std::make_unique<Spawned>(program, windows, std::vector<std::string>{display.variable()});
    // Waits for an exact count, which may be lower than the number of windows created: the Guarded
    // client below opens eight and has one listed.
    const bool shown = eventually([&] {
        const auto app = apps.find(child->pid());
        return app && app->windows.size() == listed;
    });
    // Not an assertion that ends the test: the child is still returned, and the caller's own
    // checks go on to show what is wrong.
    EXPECT_TRUE(shown) << "no windows of " << program;
    return child;
}

// Asks again at each call, so the flags are current. An application that has gone gives a default
// row, which lets a polled condition simply be false instead of failing on an empty optional.
RunningApp listed(RunningApps& apps, const Spawned& child) {
    return apps.find(child.pid()).value_or(RunningApp{});
}

// Has to be a macro: GTEST_SKIP returns from the function it stands in, and in a helper the test
// itself would carry on.
#define NEEDS_DISPLAY(display)                                                                               \
    if (!(display).ready()) GTEST_SKIP() << (display).problem()

TEST(RunningApps, ListsOurClientsWindowsWithNamesBundlesAndFlags) {
    VirtualDisplay display;
    NEEDS_DISPLAY(display);
    TempTree tree;
    // The same client under a path inside an .app folder, so that its bundle can be told from that
    // of the other clients.
    const std::string editor = tree.program("Apps/Editor.app/Contents/MacOS/editor", windowsProgram);
    // The Spanish name must win under the language set below, es_ES matching plain es, and the
    // Name in the action group must not replace it.
    tree.write("applications/visor.desktop",
               "[Desktop Entry]\nType=Application\nName=Visor\nName[es]=Visor de "
               "fotos\nIcon=visor-icon\n[Desktop Action x]\nName=Otra\n");
    // The file name doesn't match the window class here; StartupWMClass makes the connection.
    tree.write("applications/paint.desktop", "[Desktop Entry]\nName=Lienzo bonito\nStartupWMClass=Lienzo\n");
    // A hidden entry counts as absent, so the name expected below is the class, Plain, and not
    // Oculto.
    tree.write("applications/plain.desktop", "[Desktop Entry]\nName=Oculto\nHidden=true\n");
    ::setenv("LANG", "es_ES.UTF-8", 1);
    RunningApps apps(display.name(), {tree.path("applications")});
    ASSERT_TRUE(apps.isConnected());

    // Windows naming no process we may act on: no pid, 0, "unknown", another user's, another machine's.
    Spawned theirs("/usr/bin/setpriv",
                   {"--reuid=65534", "--regid=65534", "--clear-groups", "/bin/sleep", "30"});
    // Seven of the eight windows carry a pid or machine that must be refused; the last one, with
    // its true values, is the one that counts.
    auto guarded = client(apps, display, windowsProgram,
                          {"class=Guarded,pid=none", "class=Guarded,pid=0", "class=Guarded,pid=max",
                           "class=Guarded,pid=1", "class=Guarded,pid=" + std::to_string(theirs.pid()),
                           "class=Guarded,machine=other", "class=Guarded,machine=none", "class=Guarded"},
                          1);
    auto editorClient = client(apps, display, editor, {"class=Editor", "class=Editor,icon=yes"}, 2);
    auto visor = client(apps, display, windowsProgram, {"class=Visor"}, 1);
    auto paint = client(apps, display, windowsProgram, {"class=Lienzo"}, 1);
    auto plain = client(apps, display, windowsProgram, {"class=Plain"}, 1);

    // The window manager focuses the newest window, a moment after listing it.
    ASSERT_TRUE(eventually([&] { return listed(apps, *plain).isActive; }));
    const auto all = apps.list();
    ASSERT_EQ(all.size(), 5u);
    std::vector<std::string> names;
    for (const auto& app : all)
        names.push_back(app.name);
    // The rows come in the order the clients were started, which the indexes into the list below
    // rely on.
    EXPECT_EQ(names,
              (std::vector<std::string>{"Guarded", "Editor", "Visor de fotos", "Lienzo bonito", "Plain"}));
    EXPECT_EQ(all[0].pid, guarded->pid());
    for (const auto& app : all)
        EXPECT_NE(app.pid, theirs.pid());

    const RunningApp& e = all[1];
    EXPECT_EQ(e.pid, editorClient->pid());
    EXPECT_EQ(e.bundle, tree.path("Apps/Editor.app"));
    EXPECT_EQ(e.bundleURL, tree.path("Apps/Editor.app"));
    // Outside an .app folder the bundle is the folder holding the executable, and there is no
    // bundle URL.
    EXPECT_EQ(all[2].bundle, Path::parent(windowsProgram));
    EXPECT_EQ(all[2].bundleURL, std::nullopt);
    EXPECT_EQ(all[2].iconName, "visor-icon");

    // One application is active; nothing is hidden yet.
    for (const auto& app : all) {
        // Compares every row, so it also proves that no second application is marked active.
        EXPECT_EQ(app.isActive, app.pid == plain->pid()) << app.name;
        EXPECT_FALSE(app.isHidden) << app.name;
    }

    // The most recent window's icon nearest the size asked for.
    const auto small = apps.icon(e, 16), middle = apps.icon(e, 20), large = apps.icon(e, 256);
    // Nearest means the smallest icon that is large enough: 20 gives 32 although 16 is closer. For
    // 256 nothing is large enough, so the largest, 32, is taken.
    ASSERT_TRUE(small && middle && large);
    EXPECT_EQ(small->width, 16);
    // 16 x 16 pixels make 256 values, each with alpha in the top byte; the first is opaque red.
    EXPECT_EQ(small->argb.size(), 256u);
    EXPECT_EQ(small->argb[0], 0xffff0000u);
    EXPECT_EQ(middle->width, 32);
    EXPECT_EQ(large->width, 32);
}

TEST(RunningApps, ActionsChangeWhatTheWindowManagerReports) {
    VirtualDisplay display;
    NEEDS_DISPLAY(display);
    RunningApps apps(display.name(), {});
    ASSERT_TRUE(apps.isConnected()) << display.name();
    // Two windows, so that hiding, showing and quitting have to reach all windows of an
    // application and not just one.
    auto editor = client(apps, display, windowsProgram, {"class=Editor", "class=Editor"}, 2);
    auto plain = client(apps, display, windowsProgram, {"class=Plain"}, 1);

    ASSERT_TRUE(apps.hide(listed(apps, *editor)));
    // A true result means the request went out; the window manager acts on it later, so the new
    // state is polled for.
    EXPECT_TRUE(eventually([&] { return listed(apps, *editor).isHidden; }));
    EXPECT_FALSE(listed(apps, *plain).isHidden);

    ASSERT_TRUE(apps.unhide(listed(apps, *editor)));
    EXPECT_TRUE(eventually([&] {
        // One lookup for both flags, so they describe the same moment.
        const auto e = listed(apps, *editor);
        return !e.isHidden && e.isActive;
    }));

    ASSERT_TRUE(apps.activate(listed(apps, *plain)));
    EXPECT_TRUE(eventually([&] { return listed(apps, *plain).isActive; }));
    // Minimizing the single window of an application makes the whole application count as hidden.
    ASSERT_TRUE(apps.minimize(listed(apps, *plain)));
    EXPECT_TRUE(eventually([&] { return listed(apps, *plain).isHidden; }));

    // Quit asks politely: the client closes both windows and ends on its own.
    ASSERT_TRUE(apps.quit(listed(apps, *editor)));
    EXPECT_TRUE(editor->ended(5000));

    // A row from before the pid was reused (another start time) is never signalled.
    RunningApp stale = listed(apps, *plain);
    // One tick off stands for a reused pid while everything else in the row stays valid. The fresh
    // row below then shows that the start time alone made the difference.
    stale.startTime += 1;
    EXPECT_FALSE(apps.forceQuit(stale));
    EXPECT_TRUE(plain->running());
    EXPECT_TRUE(apps.forceQuit(listed(apps, *plain)));
    EXPECT_TRUE(plain->ended(5000));
    // The editor has quit and the other client was killed, so the list must drain once the window
    // manager drops their windows.
    EXPECT_TRUE(eventually([&] { return apps.list().empty(); }));
}

TEST(RunningApps, HostileWindowPropertiesAreReadSafely) {
    VirtualDisplay display;
    NEEDS_DISPLAY(display);
    RunningApps apps(display.name(), {});
    // A pid written as bytes, and a host name followed by another after padding, count for nothing; a 200 kB
    // class without its terminator and a host name padded with NULs are read as far as they make sense.
    auto hostile = client(apps, display, windowsProgram,
                          {"class=Bad,pid=bytes", "class=Bad,machine=padded", "hostile=yes"}, 1);
    const RunningApp app = listed(apps, *hostile);
    // The kernel keeps 15 characters of a command name, which is why this one is cut short.
    EXPECT_EQ(app.name, "quon_test_windo"); // no class: the process's command
    // The windows with the unusable pid and machine name are left out, and the one with the
    // oversized class stays.
    EXPECT_EQ(app.windows.size(), 1u);
}

TEST(RunningApps, TheWindowIconNearestTheSizeAskedFor) {
    // Builds the data as a window's icon property holds it: width, height, then width x height
    // pixels, one image after another. Each pixel is set to its image's width, so a result shows
    // which image it came from. A count of missing values is cut from the end, leaving the last
    // image short.
    const auto icons = [](std::vector<std::pair<uint32_t, uint32_t>> sizes, std::size_t missing = 0) {
        std::vector<uint32_t> data;
        for (const auto& [width, height] : sizes) {
            data.push_back(width);
            data.push_back(height);
            // The cast widens the product before multiplying, so large sizes can't wrap in 32
            // bits.
            data.insert(data.end(), std::size_t(width) * height, width);
        }
        data.resize(data.size() - missing);
        return data;
    };
    // -1 stands for no icon, a width no image can have.
    const auto width = [](const std::optional<WindowIcon>& icon) { return icon ? icon->width : -1; };
    // Neither sorted by size nor all square, so taking the first match or assuming equal sides
    // would give wrong results.
    const auto three = icons({{32, 32}, {16, 16}, {64, 48}});
    EXPECT_EQ(width(RunningApps::iconFrom(three, 16)), 16);
    EXPECT_EQ(width(RunningApps::iconFrom(three, 20)), 32);
    EXPECT_EQ(width(RunningApps::iconFrom(three, 48)), 64);
    EXPECT_EQ(width(RunningApps::iconFrom(three, 512)), 64);
    const auto chosen = RunningApps::iconFrom(three, 48).value();
    EXPECT_EQ(chosen.height, 48);
    // The pixels of the third image start after two whole images and its own header: 2 + 1024 + 2
    // + 256 + 2 = 1286 values in. A wrong offset would bring in a value other than 64.
    EXPECT_EQ(chosen.argb, std::vector<uint32_t>(64 * 48, 64));

    // Sizes that claim more than the data holds, none at all, or absurd ones: what came before stands.
    EXPECT_EQ(width(RunningApps::iconFrom(icons({{16, 16}, {32, 32}}, 1), 32)), 16);
    EXPECT_EQ(width(RunningApps::iconFrom({65535, 65535, 1, 2, 3}, 16)), -1);
    // In 32 bits this product wraps to 1, so a size check has to be done in a wider type or by
    // limiting the sides first.
    EXPECT_EQ(width(RunningApps::iconFrom({0xFFFFFFFFu, 0xFFFFFFFFu}, 16)), -1);
    EXPECT_EQ(width(RunningApps::iconFrom({0, 16}, 16)), -1);
    // A width without a height isn't a complete header, so reading must stop before the missing
    // value.
    EXPECT_EQ(width(RunningApps::iconFrom({16}, 16)), -1);
    EXPECT_EQ(width(RunningApps::iconFrom({}, 16)), -1);
}

TEST(RunningApps, NoDisplayGivesNothingAndDoesNothing) {
    TempTree tree;
    // A display number from 4000 to 4999, varied by pid, where no server is expected to listen.
    RunningApps missing(":" + std::to_string(4000 + getpid() % 1000));
    EXPECT_FALSE(missing.isConnected());
    EXPECT_TRUE(missing.list().empty());
    // The row names the test process itself, so an action carried out without a connection would
    // hit the running test.
    RunningApp someone{getpid(), "x", "/x", std::nullopt, "", false, false, 0, {1}};
    EXPECT_FALSE(missing.activate(someone));
    EXPECT_FALSE(missing.hide(someone));
    EXPECT_FALSE(missing.quit(someone));
    ::unsetenv("DISPLAY");
    // With DISPLAY unset and no name given, the object must still be usable and report an empty
    // list.
    RunningApps unset;
    EXPECT_TRUE(unset.list().empty());
}

TEST(RunningApps, TheBundleOfAnExecutable) {
    // Passed in explicitly, so the cases under /home/u don't depend on who runs the test.
    const std::string home = "/home/u";
    // The flag tells an .app folder from a plain one. A program in a folder of its own takes that
    // folder as its bundle; in a shared one such as /usr/bin, /opt or the home, it is its own
    // bundle. A folder named just .app doesn't count as an application, and a byte that isn't
    // valid UTF-8 becomes the three-byte replacement character.
    const std::pair<std::string, RunningApps::Bundle> cases[] = {
        {"/Applications/Editor.app/Contents/MacOS/Editor", {"/Applications/Editor.app", true}},
        // The nearest application bundle: one embedded in another's Contents is its own.
        {"/A/Big.app/Contents/Helpers/Small.app/Contents/MacOS/s",
         {"/A/Big.app/Contents/Helpers/Small.app", true}},
        {"/A/Big.app/Contents/Frameworks/helper", {"/A/Big.app", true}},
        {"/opt/tool/tool", {"/opt/tool", false}},
        {"/usr/lib/firefox-esr/firefox-esr", {"/usr/lib/firefox-esr", false}},
        {"/usr/lib/x86_64-linux-gnu/helper", {"/usr/lib/x86_64-linux-gnu/helper", false}},
        {"/usr/bin/xterm", {"/usr/bin/xterm", false}},
        {"/opt/single", {"/opt/single", false}},
        {"/home/u/.local/bin/script", {"/home/u/.local/bin/script", false}},
        {"/home/u/bin/mine", {"/home/u/bin/mine", false}},
        {"/home/u/loose", {"/home/u/loose", false}},
        {"/init", {"/init", false}},
        {"/home/u/Games/game", {"/home/u/Games", false}},
        {"/x/.app/run", {"/x/.app", false}},
        {std::string("/x/F\xff.app/run"), {"/x/F\xEF\xBF\xBD.app", true}},
    };
    for (const auto& [executable, bundle] : cases)
        EXPECT_EQ(RunningApps::bundleOf(executable, home), bundle) << executable;
}

} // namespace
