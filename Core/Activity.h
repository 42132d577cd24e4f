#pragma once
// What the user's running applications cost: the usage sampler and the record of one running application.
#include "Platform/ProcessTable.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// One running application as the activity monitor shows it.
struct AppUsage {
    int32_t pid = 0;
    std::string name;
    std::optional<std::string> bundleURL;
    double cpu = 0;     // percent of one core since the previous sample; may pass 100
    int64_t memory = 0; // footprint of its processes, bytes
    bool isHidden = false;
    bool isActive = false;

    [[nodiscard]] int32_t id() const { return pid; }
    bool operator==(const AppUsage&) const = default;
};

// The sampler's input for one application: its pid and the bundle whose processes count for it (an
// absolute path without a trailing "/").
struct SampledApp {
    int32_t pid = 0;
    std::string bundle;
    bool operator==(const SampledApp&) const = default;
};

struct Usage {
    double cpu = 0;
    int64_t memory = 0;
    bool operator==(const Usage&) const = default;
};

// Keyed by the application's pid as given in the input.
using Usages = std::map<int32_t, Usage>;

// Credits every process of the table to the application whose bundle holds its executable and measures
// processor time since the previous sample and memory. Keeps each counted process's time for the next
// sample; one sample at a time per sampler.
class UsageSampler {
  public:
    // Clock units to nanoseconds: ns = units * numer / denom. The real clock and processor times are
    // nanoseconds already.
    struct Timebase {
        uint64_t numer = 1;
        uint64_t denom = 1;
    };

    // The real table and monotonic clock by default; tests give a built table and a clock of their own.
    explicit UsageSampler(std::string root = ProcessTable::defaultRoot,
                          std::function<uint64_t()> clock = ProcessTable::now,
                          Timebase timebase = Timebase{1, 1});

    // Applications present only when a process was credited to them. The first sample of a process (no
    // time remembered for it) counts 0 percent and its full memory.
    [[nodiscard]] Usages sample(const std::vector<SampledApp>& apps);

    // Memory in use and the total; used 0 when it cannot be read.
    [[nodiscard]] static ProcessTable::Memory
    systemMemory(const std::string& root = ProcessTable::defaultRoot);

  private:
    std::string root_;
    std::function<uint64_t()> clock_;
    std::unordered_map<int32_t, uint64_t> previous_;
    uint64_t previousTime_ = 0;
    Timebase timebase_;
};
