#include "Core/Activity.h"

#include "Core/Format.h"

#include <algorithm>
#include <climits>

namespace {

// value * numer / denom in 128 bits, so no real interval overflows; past 64 bits it stays at the largest.
uint64_t scaled(uint64_t value, const UsageSampler::Timebase& timebase) {
    if (timebase.denom == 0) return 0;
    const unsigned __int128 result = (unsigned __int128)value * timebase.numer / timebase.denom;
    return result > UINT64_MAX ? UINT64_MAX : uint64_t(result);
}

bool beginsWithBundle(const std::string& path, const std::string& bundle) {
    // The "/" keeps Foo.app from claiming Foo.app2; an executable that is itself the bundle matches too.
    return path.size() >= bundle.size() && path.compare(0, bundle.size(), bundle) == 0 &&
           (path.size() == bundle.size() || path[bundle.size()] == '/');
}

} // namespace

UsageSampler::UsageSampler(std::string root, std::function<uint64_t()> clock, Timebase timebase)
    : root_(std::move(root)), clock_(std::move(clock)), previousTime_(clock_()), timebase_(timebase) {}

Usages UsageSampler::sample(const std::vector<SampledApp>& apps) {
    // Taken first, so the time advances even when the table cannot be read.
    const uint64_t now = clock_();
    // A clock that went back counts as no time at all.
    const uint64_t elapsed = now >= previousTime_ ? now - previousTime_ : 0;
    previousTime_ = now;

    // Longest bundle first, so the innermost of nested bundles wins; equal lengths keep input order.
    std::vector<const SampledApp*> owners;
    owners.reserve(apps.size());
    for (const auto& app : apps)
        if (!app.bundle.empty()) owners.push_back(&app);
    std::stable_sort(owners.begin(), owners.end(), [](const SampledApp* a, const SampledApp* b) {
        return a->bundle.size() > b->bundle.size();
    });

    Usages result;
    std::unordered_map<int32_t, uint64_t> current;
    const auto pids = ProcessTable::list(root_, ProcessTable::maxProcesses);
    if (!pids || pids->empty()) {
        previous_ = std::move(current);
        return result;
    }
    const uint64_t elapsedNs = scaled(elapsed, timebase_);
    const bool measurable = elapsedNs >= 1;
    current.reserve(previous_.size() + 8);
    for (const int32_t pid : *pids) {
        if (pid < 1) continue;
        const auto executable = ProcessTable::executable(pid, root_);
        if (!executable) continue;
        const std::string path = Text::fromUtf8Lossy(*executable);
        const auto owner = std::find_if(owners.begin(), owners.end(), [&](const SampledApp* app) {
            return beginsWithBundle(path, app->bundle);
        });
        if (owner == owners.end()) continue;
        const auto stat = ProcessTable::stat(pid, root_);
        const auto footprint = stat ? ProcessTable::footprint(pid, root_) : std::nullopt;
        if (!stat || !footprint) continue;
        const uint64_t ticks = stat->cpuTime;
        current[pid] = ticks;
        double cpu = 0;
        const auto before = previous_.find(pid);
        // A lower time than remembered is another process under a reused pid: no baseline yet.
        if (before != previous_.end() && ticks >= before->second && measurable)
            cpu = double(scaled(ticks - before->second, timebase_)) / double(elapsedNs) * 100.0;
        Usage& usage = result[(*owner)->pid];
        usage.cpu += cpu;
        usage.memory = usage.memory > INT64_MAX - *footprint ? INT64_MAX : usage.memory + *footprint;
    }
    previous_ = std::move(current);
    return result;
}

ProcessTable::Memory UsageSampler::systemMemory(const std::string& root) {
    return ProcessTable::memory(root);
}
