#include "Core/Performance/Admin.h"

#include "Core/Shell.h"
#include "support/FakeTool.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

using Args = std::vector<std::string>;

namespace {

// Texts a label, a path or a client identifier could bring into administrator text.
const std::string hostile[] = {"",          "it's", "'",           "''",         "a b",
                               "$(exit 9)", "`id`", "a\\b\"c\\\"", "\n; exit 7", "-x",
                               "*",         "~",    "!$",          "é ü",        std::string(5000, '\'')};

TEST(Admin, ShellQuoteMakesOneSingleQuotedWord) {
    EXPECT_EQ(shellQuote("it's"), "'it'\\''s'");
    EXPECT_EQ(shellQuote(""), "''");
    EXPECT_EQ(shellQuote("a\\b\"c"), "'a\\b\"c'");
    // The shell reads each quoted text back as exactly one word, unchanged.
    for (const auto& text : hostile) {
        const auto r = Shell::run("/bin/sh", {"-c", "printf '%s|' " + shellQuote(text)});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.output, text + "|") << text;
    }
}

TEST(Admin, TheTextReachesTheElevatorAsOneArgumentUnchanged) {
    TempTree tree;
    const FakeTool elevator(tree.path("bin"), "pkexec");
    const std::string text = "printf '%s' \"a\\\\b\" 'it'\\''s'; echo \"x\\\"y\"";
    EXPECT_TRUE(Admin::run(text, elevator.path()));
    EXPECT_EQ(elevator.calls(), (std::vector<Args>{{"/bin/sh", "-c", text}}));
}

TEST(Admin, TrueOnlyForStatusZero) {
    TempTree tree;
    // The elevator grants and runs its arguments.
    const FakeTool elevator(tree.path("bin"), "pkexec", "", 0, "\"$@\"; exit $?");
    const std::string marker = tree.path("ran");
    const std::pair<std::string, bool> cases[] = {
        {"true", true},
        {"exit 3", false},
        {"false; true", true},
        {"rc=0; false || rc=1; true || rc=1; exit $rc", false},
        {"touch " + shellQuote(marker), true},
    };
    for (const auto& [text, ok] : cases)
        EXPECT_EQ(Admin::run(text, elevator.path()), ok) << text;
    EXPECT_TRUE(TempTree::exists(marker));
}

TEST(Admin, RefusedCancelledOrUnstartableRunsNothing) {
    TempTree tree;
    const std::string marker = tree.path("ran");
    for (int status : {126, 127}) {
        const FakeTool elevator(tree.path("bin" + std::to_string(status)), "pkexec", "", status);
        EXPECT_FALSE(Admin::run("touch " + shellQuote(marker), elevator.path())) << status;
    }
    EXPECT_FALSE(Admin::run("true", tree.path("missing/pkexec")));
    EXPECT_FALSE(TempTree::exists(marker));

    // A NUL would end the argument early and drop the rest of the text: refused before any prompt.
    const FakeTool elevator(tree.path("bin"), "pkexec", "", 0, "\"$@\"; exit $?");
    EXPECT_FALSE(Admin::run(std::string("true\0; exit 1", 13), elevator.path()));
    EXPECT_TRUE(elevator.calls().empty());
}

} // namespace
