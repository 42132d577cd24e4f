/*
 * Writes text files and links in the layout of /proc, so a reader pointed at root() parses them as
 * real processes. add() builds a whole process folder and goes through setTicks() for "stat",
 * which later calls can rewrite alone to let processor time advance between two samples.
 */
#include "support/FakeProcTable.h"

#include <filesystem>
#include <unistd.h>

FakeProcTable::FakeProcTable(const TempTree& tree, std::string_view relative)
    : tree_(tree), relative_(relative), root_(tree.folder(relative)) {}

void FakeProcTable::add(const Process& p) const {
    const std::string folder = relative_ + "/" + std::to_string(p.pid) + "/";
    // Clears an earlier process with this pid, so that no old "exe" link survives when the new one
    // has no executable.
    remove(p.pid);
    tree_.folder(folder);
    if (!p.executable.empty()) tree_.link(folder + "exe", p.executable);
    setTicks(p, p.userTicks, p.systemTicks);
    const std::string uid = std::to_string(p.uid);
    // The Uid line has four columns (real, effective, saved, file system); all get the same user.
    std::string status =
        "Name:\t" + p.command + "\nUid:\t" + uid + "\t" + uid + "\t" + uid + "\t" + uid + "\n";
    if (p.anonKiB)
        status += "RssAnon:\t" + std::to_string(*p.anonKiB) + " kB\nVmSwap:\t" + std::to_string(p.swapKiB) +
                  " kB\n";
    tree_.write(folder + "status", status);
    tree_.write(folder + "statm", p.statm);
}

void FakeProcTable::setTicks(const Process& p, uint64_t userTicks, uint64_t systemTicks) const {
    // Fields 3 to 23; 14 and 15 are the times, 22 the start time.
    tree_.write(relative_ + "/" + std::to_string(p.pid) + "/stat",
                std::to_string(p.pid) + " (" + p.command + ") S 1 1 1 0 -1 4194304 0 0 0 0 " +
                    std::to_string(userTicks) + " " + std::to_string(systemTicks) + " 0 0 20 0 1 0 " +
                    std::to_string(p.startTime) + " 1000000 100\n");
}

void FakeProcTable::remove(int32_t pid) const {
    // A pid that was never added is no error; add() relies on this.
    std::error_code ignored;
    std::filesystem::remove_all(tree_.path(relative_ + "/" + std::to_string(pid)), ignored);
}

void FakeProcTable::meminfo(int64_t totalKiB, std::optional<int64_t> availableKiB) const {
    std::string text = "MemTotal:       " + std::to_string(totalKiB) + " kB\nMemFree:        1 kB\n";
    // Without a value the line is left out, not written as zero.
    if (availableKiB) text += "MemAvailable:   " + std::to_string(*availableKiB) + " kB\n";
    tree_.write(relative_ + "/meminfo", text);
}

uint64_t FakeProcTable::ticks(double seconds) {
    // Adding 0.5 before the cast rounds to the nearest tick: at 100 ticks a second, 0.126 s gives
    // 12.6 + 0.5 = 13.1, so 13.
    return uint64_t(seconds * double(sysconf(_SC_CLK_TCK)) + 0.5);
}
