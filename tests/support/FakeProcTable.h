#pragma once
// A process table in a temporary folder, laid out as /proc lays it out, for the /proc reader and the usage
// sampler: per process an "exe" link, "stat", "status" and "statm"; and "meminfo".
#include "support/TempTree.h"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <unistd.h>

class FakeProcTable {
  public:
    struct Process {
        int32_t pid = 0;
        std::string executable; // the exe link's target (any bytes); empty: no link
        uint64_t userTicks = 0; // clock ticks (sysconf(_SC_CLK_TCK) a second)
        uint64_t systemTicks = 0;
        uint64_t startTime = 1;
        std::string command = "proc";
        // RssAnon and VmSwap in status, kB; absent: neither line, statm only.
        std::optional<int64_t> anonKiB = 0;
        int64_t swapKiB = 0;
        std::string statm = "100 50 20 1 0 30 0\n";
        uid_t uid = ::getuid();
    };

    // The table at `relative` inside `tree` (made empty).
    explicit FakeProcTable(const TempTree& tree, std::string_view relative = "proc");

    [[nodiscard]] const std::string& root() const { return root_; }
    // Writes (or rewrites) one process.
    void add(const Process& process) const;
    // Rewrites the processor time of a process added before.
    void setTicks(const Process& process, uint64_t userTicks, uint64_t systemTicks = 0) const;
    void remove(int32_t pid) const;
    void meminfo(int64_t totalKiB, std::optional<int64_t> availableKiB) const;

    // Clock ticks that make `seconds` of processor time.
    [[nodiscard]] static uint64_t ticks(double seconds);

  private:
    const TempTree& tree_;
    std::string relative_;
    std::string root_;
};
