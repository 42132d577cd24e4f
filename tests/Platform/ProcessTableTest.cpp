/*
 * Checks the reading of a process table and the sending of signals to a process that is still the
 * one meant. A fixture folder shaped like /proc supplies odd, broken and foreign entries with
 * known results, then the same readers run on the machine's own table. The signal tests start real
 * processes and pair each pid with the start time from its stat entry, because a pid alone may
 * later name another process.
 */
#include "Platform/ProcessTable.h"

#include "support/FakeProcTable.h"
#include "support/Spawned.h"
#include "support/TempTree.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

using Process = FakeProcTable::Process;

// Waits until the child's process table entry shows `command` (it has exec'd that far).
bool becomes(pid_t pid, const std::string& command) {
    // Gives up after 500 x 10 ms, about five seconds. Until the exec the entry still shows the
    // name of the program that started the child.
    for (int i = 0; i < 500; ++i) {
        if (const auto stat = ProcessTable::stat(pid); stat && stat->command == command) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(ProcessTable, ReadsAFixtureTable) {
    TempTree tree;
    FakeProcTable table(tree);
    // The command holds a closing parenthesis and a space, so the name in stat ends at the last
    // parenthesis, not the first. The " (deleted)" suffix is what the kernel adds to the link of a
    // removed executable; it must not reach the caller.
    table.add({.pid = 42,
               .executable = "/opt/Tool/tool (deleted)",
               .userTicks = FakeProcTable::ticks(2),
               .systemTicks = FakeProcTable::ticks(1),
               .startTime = 777,
               .command = "a) (b c",
               .anonKiB = 300,
               .swapKiB = 20});
    // Without an anonymous memory figure the footprint has to come from statm, which counts pages,
    // not KiB.
    table.add({.pid = 43,
               .executable = "/usr/bin/x",
               .anonKiB = std::nullopt,
               .statm = "100 50 20 1 0 30 0\n",
               .uid = unprivilegedId});
    // self, 01 and 7x aren't plain process numbers, so the list must leave them out. 44, 45 and 46
    // are listed although their stat can't be used: listing goes by the folder's name alone.
    tree.folder("proc/self");
    tree.folder("proc/01");
    tree.write("proc/7x", "");
    tree.write("proc/44/stat", "44 (broken S 1 2 3\n");
    tree.write("proc/45/stat", std::string(200000, 'x'));
    tree.fifo("proc/46/stat"); // must not hang the reader
    table.meminfo(1000, 250);

    auto pids = ProcessTable::list(table.root()).value();
    // Directory order isn't defined, so the pids are sorted before the comparison.
    std::sort(pids.begin(), pids.end());
    EXPECT_EQ(pids, (std::vector<int32_t>{42, 43, 44, 45, 46}));
    // The second argument caps how many pids are returned.
    EXPECT_EQ(ProcessTable::list(table.root(), 2)->size(), 2u);
    // A table that can't be read is told apart from an empty one.
    EXPECT_EQ(ProcessTable::list(tree.path("missing")), std::nullopt);

    EXPECT_EQ(ProcessTable::executable(42, table.root()), "/opt/Tool/tool");
    EXPECT_EQ(ProcessTable::executable(44, table.root()), std::nullopt);
    // Two seconds of user time plus one of system time give 3,000,000,000 nanoseconds.
    EXPECT_EQ(ProcessTable::stat(42, table.root()),
              (ProcessTable::Stat{"a) (b c", 'S', 3'000'000'000u, 777}));
    EXPECT_EQ(ProcessTable::stat(44, table.root()), std::nullopt);
    EXPECT_EQ(ProcessTable::stat(45, table.root()), std::nullopt);
    EXPECT_EQ(ProcessTable::stat(46, table.root()), std::nullopt);
    // 300 KiB anonymous plus 20 KiB swapped make 320 KiB, returned in bytes.
    EXPECT_EQ(ProcessTable::footprint(42, table.root()), 320 * 1024);
    EXPECT_EQ(ProcessTable::footprint(43, table.root()), 30 * sysconf(_SC_PAGESIZE));
    EXPECT_EQ(ProcessTable::footprint(44, table.root()), std::nullopt);
    EXPECT_TRUE(ProcessTable::isOurs(42, table.root()));
    EXPECT_FALSE(ProcessTable::isOurs(43, table.root()));
    EXPECT_FALSE(ProcessTable::isOurs(44, table.root()));

    // Used is total less available: 1000 - 250 = 750 KiB. Without the available figure used
    // becomes 0, and without the whole file the total comes from physicalMemory.
    EXPECT_EQ(ProcessTable::memory(table.root()), (ProcessTable::Memory{750 * 1024, 1000 * 1024}));
    table.meminfo(1000, std::nullopt);
    EXPECT_EQ(ProcessTable::memory(table.root()), (ProcessTable::Memory{0, 1000 * 1024}));
    EXPECT_EQ(ProcessTable::memory(tree.path("missing")),
              (ProcessTable::Memory{0, ProcessTable::physicalMemory()}));
}

TEST(ProcessTable, ReadsTheRealTable) {
    const auto pids = ProcessTable::list().value();
    EXPECT_NE(std::find(pids.begin(), pids.end(), getpid()), pids.end());
    const auto self = ProcessTable::stat(getpid()).value();
    // A process reading its own entry is running at that moment, hence R.
    EXPECT_EQ(self.state, 'R');
    EXPECT_GT(self.startTime, 0u);
    EXPECT_GT(ProcessTable::footprint(getpid()).value_or(0), 0);
    EXPECT_TRUE(ProcessTable::isOurs(getpid()));
    const auto memory = ProcessTable::memory();
    EXPECT_GT(memory.used, 0);
    EXPECT_LE(memory.used, memory.total);
}

TEST(ProcessTable, SignalsOnlyTheSameProcessOfOurs) {
    Spawned ours("/bin/sleep", {"30"});
    Spawned theirs("/usr/bin/setpriv",
                   {"--reuid=65534", "--regid=65534", "--clear-groups", "/bin/sleep", "30"});
    ASSERT_TRUE(becomes(ours.pid(), "sleep"));
    // setpriv changes the user before it executes sleep, so seeing this name also means the
    // process already belongs to the other user.
    ASSERT_TRUE(becomes(theirs.pid(), "sleep"));
    const uint64_t start = ProcessTable::stat(ours.pid())->startTime;
    const uint64_t theirStart = ProcessTable::stat(theirs.pid())->startTime;

    // Window properties and forged rows: nothing here may become kill(0) or kill(-1).
    for (const int32_t pid : {0, 1, -1, int32_t(0xFFFFFFFFu), -ours.pid(), 1 << 22})
        EXPECT_FALSE(ProcessTable::signal(pid, start, SIGKILL)) << pid;
    // The start time is right here, so the owner alone must stop the call; root could otherwise
    // kill the process.
    EXPECT_FALSE(ProcessTable::signal(theirs.pid(), theirStart, SIGKILL));
    // The reverse case: our own process, but a start time one tick off.
    EXPECT_FALSE(ProcessTable::signal(ours.pid(), start + 1, SIGKILL));
    EXPECT_TRUE(ours.running());
    EXPECT_TRUE(theirs.running());

    EXPECT_TRUE(ProcessTable::signal(ours.pid(), start, SIGKILL));
    EXPECT_TRUE(ours.ended(5000));
    // Once the process has ended, the same pid and start time no longer match anything.
    EXPECT_FALSE(ProcessTable::signal(ours.pid(), start, SIGKILL));
}

// The pid of a process that ended is handed to a new one (the kernel's next pid set by hand); the old
// row's signal must not reach the newcomer.
TEST(ProcessTable, AReusedPidIsNeverSignalled) {
    std::fstream probe("/proc/sys/kernel/ns_last_pid", std::ios::in | std::ios::out);
    if (!probe) GTEST_SKIP() << "needs a writable /proc/sys/kernel/ns_last_pid (root)";
    int reused = 0;
    // Another process may take the pid first, so up to 40 rounds are tried until 10 have really
    // reused one.
    for (int round = 0; round < 40 && reused < 10; ++round) {
        pid_t pid = 0;
        uint64_t start = 0;
        {
            // Leaving this block destroys old, which frees its pid for the newcomer; the pid and
            // start time are kept outside it.
            Spawned old("/bin/sleep", {"30"});
            ASSERT_TRUE(becomes(old.pid(), "sleep"));
            pid = old.pid();
            start = ProcessTable::stat(pid)->startTime;
        }
        // Start times count in clock ticks; the newcomer starts a few ticks later.
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        // The kernel continues from the last pid handed out, so pid - 1 makes pid the next
        // candidate. The temporary stream is written and closed at the end of this statement,
        // before the newcomer starts.
        std::ofstream("/proc/sys/kernel/ns_last_pid") << pid - 1;
        Spawned newcomer("/bin/sleep", {"30"});
        if (newcomer.pid() != pid) continue; // another process took it first
        ASSERT_TRUE(becomes(pid, "sleep"));
        ++reused;
        // Pid, command and owner are the same as before, which leaves the start time as the one
        // difference that can stop the signal.
        EXPECT_FALSE(ProcessTable::signal(pid, start, SIGKILL));
        EXPECT_TRUE(newcomer.running());
    }
    // Without this the test would pass even if no round had reached the check.
    EXPECT_GT(reused, 0) << "no pid was reused";
}

} // namespace
