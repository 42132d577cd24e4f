/*
 * Runs small shell scripts through Shell::run and compares exit status and captured output, then
 * tests the lookup of tools by Shell::which. The scripts are written into a temporary tree that
 * goes with each test. Several tests measure elapsed time, because how long a run waits is part of
 * the behaviour: for a time-out, for a child that still holds the output, or for a writer that
 * does not stop. Others read /proc to see whether processes, descriptors or threads remain, so
 * they need Linux.
 */
#include "Core/Shell.h"

#include "support/FakeTool.h"
#include "support/TempTree.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so setting the system time during a test does not upset the bounds.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Counts "." and ".." as well, and for /proc/self/fd the descriptor opened here. Both readings of
// a comparison include them, so only the difference between two calls has a meaning.
int entries(const char* folder) {
    int n = 0;
    if (DIR* dir = opendir(folder)) {
        while (readdir(dir))
            ++n;
        closedir(dir);
    }
    return n;
}

// Running means it exists and is not a zombie waiting for a parent to reap it.
bool running(pid_t pid) {
    // The state letter follows the command name, which is in parentheses and may itself contain
    // one, hence the search from the end. In "42 (sh) S 1" the last parenthesis is at index 6 and
    // the state at index 8. Text without a parenthesis counts as not running.
    const std::string stat = TempTree::read("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// Writing the same name again replaces the script, which lets the tables below reuse "tool" for
// every row.
std::string script(const TempTree& tree, const std::string& name, const std::string& body) {
    const std::string path = tree.write("bin/" + name, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

// PATH is set to a folder without tools, so cat, head and tr are found only if the run supplies
// its own search path, which one row also prints.
TEST(Shell, StatusAndOutputOfTools) {
    TempTree tree;
    ::setenv("PATH", "/nowhere", 1);
    struct Case {
        const char* body;
        ShellResult expected;
    };
    // Error output is left out, cat ends at once because its input is empty, and a tool killed by
    // signal 9 reports 9. Bytes that are not UTF-8 become replacement characters: one for \377,
    // two for \300\257, one for the cut-off \342\202. The 300,000 bytes exceed the usual pipe
    // buffer of 64 KiB, so output must be read while the tool runs.
    const Case cases[] = {
        {"printf 'línea 1\\nlínea 2\\n'; exit 1", {1, "línea 1\nlínea 2\n"}},
        {"printf ok", {0, "ok"}},
        {"echo error >&2; echo out", {0, "out\n"}},
        {"cat; echo 'end of input'", {0, "end of input\n"}},
        {"printf %s \"$PATH\"", {0, Shell::searchPath}},
        {"printf 'a\\377b\\300\\257c\\342\\202'",
         {0, "a\xEF\xBF\xBD"
             "b\xEF\xBF\xBD\xEF\xBF\xBD"
             "c\xEF\xBF\xBD"}},
        {"head -c 300000 /dev/zero | tr '\\0' x", {0, std::string(300000, 'x')}},
        {"kill -9 $$", {9, ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Shell::run(script(tree, "tool", c.body), {}, 20), c.expected) << c.body;
}

TEST(Shell, ArgumentsReachTheToolUnchanged) {
    TempTree tree;
    FakeTool tool(tree.path("bin"), "tool", "done", 0);
    // Each of these would be split, expanded or unquoted if the command line passed through a
    // shell.
    const std::vector<std::string> args{"a b", "$HOME", "'q'", "*", "-x", "back\\slash"};
    EXPECT_EQ(Shell::run(tool.path(), args), (ShellResult{0, "done"}));
    EXPECT_EQ(tool.calls(), std::vector<std::vector<std::string>>{args});
}

// A missing file, a file without execute permission and a folder all give -1 and no output, well
// before the limit of 30 seconds.
TEST(Shell, ToolsThatCannotStart) {
    TempTree tree;
    const std::string plain = tree.write("plain", "#!/bin/sh\necho no\n");
    const auto start = Clock::now();
    for (const auto& path : {tree.path("missing"), plain, tree.folder("folder")})
        EXPECT_EQ(Shell::run(path, {}, 30), (ShellResult{-1, ""})) << path;
    EXPECT_LT(secondsSince(start), 10) << "no waiting for the limit";
}

// The script ends at once, but its sleep keeps the output pipe open. The run waits about two
// seconds for the pipe to close, then returns the tool's own status and text. The upper bound is
// below the five seconds of the sleep, so waiting for the child would fail.
TEST(Shell, BackgroundChildHoldingTheOutput) {
    TempTree tree;
    const auto start = Clock::now();
    EXPECT_EQ(Shell::run(script(tree, "tool", "sleep 5 & echo started"), {}, 30), (ShellResult{0, ""}));
    const double took = secondsSince(start);
    EXPECT_GE(took, 1.9);
    EXPECT_LT(took, 4.5);
}

TEST(Shell, TimeOutEndsTheWholeGroup) {
    TempTree tree;
    struct Case {
        const char* name;
        const char* body;
    };
    // Both scripts record the number of a background child beside themselves. The second ignores
    // SIGTERM, and its child inherits that, so a stronger signal is needed. The text "partial"
    // must not appear in the result of a run that timed out.
    const Case cases[] = {
        {"obeys the request", "sleep 30 & echo $! > \"$0.child\"; echo partial; sleep 30"},
        {"ignores the request", "trap '' TERM; sleep 30 & echo $! > \"$0.child\"; echo partial; sleep 30"},
    };
    for (const auto& c : cases) {
        const std::string tool = script(tree, "tool", c.body);
        const auto start = Clock::now();
        EXPECT_EQ(Shell::run(tool, {}, 1), (ShellResult{-1, ""})) << c.name;
        const double took = secondsSince(start);
        EXPECT_GE(took, 0.9) << c.name;
        EXPECT_LT(took, 4.5) << c.name;
        const std::string child = TempTree::read(tool + ".child");
        ASSERT_FALSE(child.empty()) << c.name;
        const pid_t pid = std::stoi(child);
        // Death and reaping may come slightly after the run returns, so up to two seconds are
        // granted: 200 tries of 10 ms.
        for (int i = 0; i < 200 && running(pid); ++i)
            ::usleep(10000);
        EXPECT_FALSE(running(pid)) << c.name << ": its child lives on";
    }
}

TEST(Shell, AnEndlessWriterIsEndedAtTheOutputCap) {
    // exec keeps the process number, so the number written by the script is that of the endless
    // writer.
    TempTree tree;
    // Writes forever and ignores the polite request: only the cap and the group kill stop it.
    const std::string tool = script(tree, "tool", "trap '' TERM; echo $$ > \"$0.pid\"; exec yes");
    const auto start = Clock::now();
    EXPECT_EQ(Shell::run(tool, {}, 60), (ShellResult{-1, ""}));
    EXPECT_LT(secondsSince(start), 30) << "ended by the cap, not by the time-out";
    const pid_t pid = std::stoi(TempTree::read(tool + ".pid"));
    for (int i = 0; i < 200 && running(pid); ++i)
        ::usleep(10000);
    EXPECT_FALSE(running(pid));
}

TEST(Shell, LeavesNoDescriptorOrThreadBehind) {
    TempTree tree;
    const std::string fine = script(tree, "fine", "echo hi");
    const std::string slow = script(tree, "slow", "trap '' TERM; sleep 30");
    // Taken after the scripts are written and before the first run. The three runs then cover a
    // normal end, a forced end after 0.2 seconds and a failed start, each of which has its own
    // clean-up.
    const int descriptors = entries("/proc/self/fd");
    const int threads = entries("/proc/self/task");
    (void)Shell::run(fine, {});
    (void)Shell::run(slow, {}, 0.2);
    (void)Shell::run(tree.path("missing"), {});
    EXPECT_EQ(entries("/proc/self/fd"), descriptors);
    EXPECT_EQ(entries("/proc/self/task"), threads);
}

TEST(Shell, WhichTakesTheFirstExecutableFile) {
    TempTree tree;
    const auto tool = [&](const char* relative, mode_t mode) {
        ::chmod(tree.write(relative, "x").c_str(), mode);
    };
    // The first folder holds an unsuitable candidate for two names: a "plain" without execute
    // permission and a folder called "dir" whose mode has the execute bits. Both must be passed
    // over, so "plain" comes from the second folder and "dir" from the third.
    tool("first/plain", 0644);
    tool("second/plain", 0755);
    tool("third/plain", 0755);
    tool("second/only", 0755);
    ::chmod(tree.folder("first/dir").c_str(), 0755);
    tool("third/dir", 0755);
    const std::vector<std::string> folders{tree.path("first"), tree.path("second"), tree.path("third")};
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"plain", tree.path("second/plain")},
        {"only", tree.path("second/only")},
        {"dir", tree.path("third/dir")},
        {"none", std::nullopt},
    };
    for (const auto& [name, found] : cases)
        EXPECT_EQ(Shell::which(name, folders), found) << name;
}

} // namespace
