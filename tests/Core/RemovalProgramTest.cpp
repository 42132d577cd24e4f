// The administrator's removal program, run as root the way pkexec runs it: every path is judged again for
// the user who asked, whose account (PKEXEC_UID 4242, its home in the test's folder) a private /etc/passwd
// holds.
#include "Platform/Process.h"

#include "support/MountNamespace.h"
#include "support/TempTree.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// One list of arguments mixes refused and allowed paths, so the last checks show that a refusal
// does not stop the removal of the paths listed beside it.
TEST(RemovalProgram, JudgesEveryPathAgainForTheAskingUser) {
    TempTree tree;
    const std::string home = tree.folder("home");
    const auto in = [&](const char* relative) { return tree.path(std::string("home/") + relative); };
    // Files that must survive the whole run. The fourth is requested by way of the toHome link,
    // and source/kept lies outside the home but becomes reachable below holder/bound once that
    // folder is bind mounted, so emptying holder without stopping at the mount would delete it.
    const std::vector<std::string> kept{
        tree.file("home/Documents/precious.txt"),
        tree.file("home/Library/Keychains/login.keychain"),
        tree.file("home/.ssh/id_ed25519"),
        tree.file("home/Downloads/viaLink"),
        tree.file("source/kept"),
        tree.file("home/Downloads/holder/placeholder"),
    };
    const std::string free = tree.file("home/Downloads/free");
    // The file sits two levels down, so removing Downloads/folder has to be recursive.
    const std::string folder = tree.file("home/Downloads/folder/inner/x");
    tree.link("toHome", home);
    tree.folder("home/Downloads/holder/bound");
    const std::string passwd = tree.write("passwd", "root:x:0:0:root:/root:/bin/sh\n"
                                                    "asker:x:4242:4242::" +
                                                        home + ":/bin/sh\n");

    struct Case {
        const char* name;
        const char* uid; // PKEXEC_UID, nullptr: unset
        std::vector<std::string> args;
        // Expected exit status: 2 when the arguments or the user are rejected, 1 when at least one
        // path was refused, 0 when no path was, a path that is already gone counting as done.
        int status;
    };
    const Case cases[] = {
        {"no end-of-options marker", "4242", {in("Downloads/free")}, 2},
        {"malformed user", "42x", {"--", in("Downloads/free")}, 2},
        {"unknown user", "777777", {"--", in("Downloads/free")}, 2},
        {"refused and allowed paths",
         "4242",
         {"--", in("Documents"), in("Library/Keychains/login.keychain"), in(".ssh/id_ed25519"),
          tree.path("toHome/Downloads/viaLink"), in("Downloads/holder"), in("Downloads/free"),
          in("Downloads/folder"), in("Downloads/already-gone")},
         1},
        {"nothing left to refuse", "4242", {"--", in("Downloads/already-gone")}, 0},
    };
    // Nothing is asserted inside the namespace. The result leaves it as text: one "name: status"
    // line per case, or a short message naming the mount that failed.
    const auto outcome = inMountNamespace([&]() -> std::string {
        if (!bindMount(passwd, "/etc/passwd")) return "no mount";
        if (!bindMount(tree.path("source"), in("Downloads/holder/bound"))) return "no bind mount";
        std::string statuses;
        for (const auto& c : cases) {
            if (c.uid)
                ::setenv("PKEXEC_UID", c.uid, 1);
            else
                ::unsetenv("PKEXEC_UID");
            statuses += std::string(c.name) + ": " +
                        std::to_string(Process::run(QUON_REMOVE_PROGRAM, c.args).exitCode) + "\n";
        }
        return statuses;
    });
    // A missing namespace or a failed passwd mount skips the test. A failed second mount does not:
    // its message differs from the expected lines and fails the comparison below.
    if (!outcome || *outcome == "no mount") GTEST_SKIP() << "no private mount namespace here";
    std::string expected;
    for (const auto& c : cases)
        expected += std::string(c.name) + ": " + std::to_string(c.status) + "\n";
    EXPECT_EQ(*outcome, expected);
    for (const auto& path : kept)
        EXPECT_TRUE(TempTree::exists(path)) << path;
    EXPECT_FALSE(TempTree::exists(free));
    EXPECT_FALSE(TempTree::exists(in("Downloads/folder")));
}

} // namespace
