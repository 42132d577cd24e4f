/*
 * Checks three small wrappers: running a command through an elevation tool, taking a per-user
 * temporary folder from TMPDIR, and opening a path through a handler program. The fake tools
 * record the arguments they receive, so a test can compare them one by one with what was passed.
 * The folder test sets HOME and TMPDIR for the whole process.
 */
#include "Platform/Elevation.h"
#include "Platform/TempDir.h"
#include "Platform/Workspace.h"

#include "support/FakeTool.h"
#include "support/TempTree.h"
#include "support/Unprivileged.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(Elevation, PassesTheCommandAsArgumentsAndReturnsTheStatus) {
    TempTree tree;
    // A shell in between would split the spaces, strip the quotes and run $(true); the recorded
    // list shows that each argument arrives whole.
    const std::vector<std::string> command{"/bin/rm", "-rf", "--", "/a \"b\"", "/c\\d", "$(true)", "-e"};
    for (int status : {0, 1, 126, 127}) {
        // A folder for each status gives every fake tool its own record, so exactly one call is
        // expected each time.
        FakeTool elevator(tree.path("bin" + std::to_string(status)), "pkexec", "", status);
        EXPECT_EQ(Elevation::run(elevator.path(), command), status);
        EXPECT_EQ(elevator.calls(), std::vector<std::vector<std::string>>{command});
    }
    // -1 lies outside the exit statuses 0 to 255, so a tool that couldn't start can't be confused
    // with one that failed.
    EXPECT_EQ(Elevation::run(tree.path("missing"), command), -1);
}

TEST(TempDir, OnlyAFolderOfTheUsersOwn) {
    TempTree tree;
    // The home folder first, before anything reads it; its Library as the guard lists it.
    const std::string home = tree.folder("home");
    ::setenv("HOME", home.c_str(), 1);
    const std::string caches = tree.folder("home/Library/Caches");
    const std::string config = tree.folder("home/.config");
    // Same mode and owner as the home around it, yet accepted: a folder inside the home is fine,
    // the home itself isn't.
    const std::string inHome = tree.folder("home/tmp");
    const std::string toHome = tree.link("toHome", home);
    for (const auto& folder : {home, caches, config, inHome})
        ::chmod(folder.c_str(), 0700);
    const std::string own = tree.folder("own");
    ::chmod(own.c_str(), 0700);
    const std::string shared = tree.folder("shared");
    ::chmod(shared.c_str(), 0770);
    const std::string theirs = tree.folder("theirs");
    ::chmod(theirs.c_str(), 0700);
    // Changing the owner needs root. With mode 0700 the owner is the one thing that sets this
    // folder apart from the accepted one.
    ASSERT_EQ(::chown(theirs.c_str(), unprivilegedId, unprivilegedId), 0);
    const std::string file = tree.file("file");
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {nullptr, std::nullopt},
        {"/tmp", std::nullopt},
        {own.c_str(), own},
        {shared.c_str(), std::nullopt},
        {theirs.c_str(), std::nullopt},
        {file.c_str(), std::nullopt},
        {"relative", std::nullopt},
        // Never a folder whose whole content must stay: the home, one holding it, a protected root.
        {home.c_str(), std::nullopt},
        {tree.root().c_str(), std::nullopt},
        {"/", std::nullopt},
        {caches.c_str(), std::nullopt},
        {config.c_str(), std::nullopt},
        {toHome.c_str(), std::nullopt},
        {inHome.c_str(), inHome},
    };
    for (const auto& [value, expected] : cases) {
        // A null value stands for an unset variable, which setenv can't express.
        if (value)
            ::setenv("TMPDIR", value, 1);
        else
            ::unsetenv("TMPDIR");
        EXPECT_EQ(TempDir::perUser(), expected) << (value ? value : "(unset)");
    }
}

TEST(Workspace, OpensThroughTheHandler) {
    TempTree tree;
    FakeTool handler(tree.path("bin"), "handler");
    EXPECT_TRUE(Workspace::open("/some path/with \"quotes\"", handler.path()));
    // Detached: the record appears once the handler has run.
    for (int i = 0; i < 500 && handler.calls().empty(); ++i)
        ::usleep(10000);
    // True from open means the handler was started, so its record is polled for up to 500 x 10 ms,
    // five seconds, before this comparison.
    EXPECT_EQ(handler.calls(), std::vector<std::vector<std::string>>{{"/some path/with \"quotes\""}});
    EXPECT_FALSE(Workspace::open("/x", tree.path("missing")));
}

} // namespace
