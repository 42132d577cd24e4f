#pragma once
// The process table, read from /proc: process ids, executables, processor times, footprints, owners, the
// system memory, and the one checked way to signal a process. The table's root is a parameter so that tests
// can point it at a folder they built. Times are nanoseconds.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ProcessTable {

inline constexpr const char* defaultRoot = "/proc";
// Process ids examined per reading of the table, at most.
inline constexpr std::size_t maxProcesses = 4096;

// A real process id of this machine: 1 < pid < 2^22. Window properties carry 0 and 0xFFFFFFFF ("unknown"),
// and kill() would take 0 or -1 for a whole group or every process.
[[nodiscard]] constexpr bool isRealPid(int64_t pid) {
    return pid > 1 && pid < (int64_t(1) << 22);
}

// The numeric entries of the table, in the order the folder lists them, at most `limit`; absent when the
// table cannot be read.
[[nodiscard]] std::optional<std::vector<int32_t>> list(const std::string& root = defaultRoot,
                                                       std::size_t limit = maxProcesses);

// The executable's path as the kernel gives it (bytes), without a trailing " (deleted)"; absent when it
// cannot be read (another user's process, a kernel thread, a zombie).
[[nodiscard]] std::optional<std::string> executable(int32_t pid, const std::string& root = defaultRoot);

struct Stat {
    std::string command;    // comm, without the parentheses
    char state = 0;         // R, S, Z, ...
    uint64_t cpuTime = 0;   // user + system time, nanoseconds
    uint64_t startTime = 0; // clock ticks after boot: with the pid, the process's identity
    bool operator==(const Stat&) const = default;
};
[[nodiscard]] std::optional<Stat> stat(int32_t pid, const std::string& root = defaultRoot);

// Bytes that go when the process goes: its resident and swapped anonymous memory (RssAnon + VmSwap of
// status), else (resident - shared) pages of statm; absent when neither can be read.
[[nodiscard]] std::optional<int64_t> footprint(int32_t pid, const std::string& root = defaultRoot);

// Whether the process's real and effective user ids are both ours (getuid()).
[[nodiscard]] bool isOurs(int32_t pid, const std::string& root = defaultRoot);

struct Memory {
    int64_t used = 0;  // MemTotal - MemAvailable; 0 when not known
    int64_t total = 0; // MemTotal, else the physical memory size
    bool operator==(const Memory&) const = default;
};
[[nodiscard]] Memory memory(const std::string& root = defaultRoot);
// The physical memory size, bytes.
[[nodiscard]] int64_t physicalMemory();

// CLOCK_MONOTONIC, nanoseconds.
[[nodiscard]] uint64_t now();

// Sends `signal` to `pid` only when it is a real pid that still names a process of ours started at
// `startTime`: the process is pinned with a pidfd first, then re-checked, then signalled through the pidfd,
// so a reused pid is never signalled. Returns whether the signal was sent.
bool signal(int32_t pid, uint64_t startTime, int number);

} // namespace ProcessTable
