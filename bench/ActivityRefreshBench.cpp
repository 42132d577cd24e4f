// One activity refresh (running applications, the usage sample, the system memory) with 500 processes of
// the user running, a few of them inside an application bundle, and a few X11 windows under a window
// manager. The CPU column is the whole process's processor time per refresh; the X server's share is the
// counter "server_ms".
#include "Core/Activity.h"
#include "Platform/RunningApps.h"

#include "support/Spawned.h"
#include "support/TempTree.h"
#include "support/VirtualDisplay.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

// Measures one refresh as listing the applications, sampling their usage and reading system
// memory, against real child processes that a static scene keeps alive. The scene starts its own
// display first, then the sleepers and the window programs on it. The benchmark waits for the
// windows to be listed before timing, and reads the X server's CPU time outside the loop so that
// this lookup isn't part of the refresh.
constexpr int sleepers = 500;
constexpr int insideTheBundle = 8;

struct Scene {
    // Members are destroyed in reverse order, so the processes go before the program files and the
    // display they use.
    VirtualDisplay display;
    TempTree tree;
    std::vector<std::unique_ptr<Spawned>> processes;

    Scene() {
        if (!display.ready()) return;
        const std::string sleeper = tree.program("Fake.app/Contents/MacOS/helper", "/bin/sleep");
        const std::string windows = tree.program("Fake.app/Contents/MacOS/fake", QUON_TEST_WINDOWS);
        // The first 8 sleepers run from inside Fake.app and the other 492 directly from
        // /bin/sleep.
        for (int i = 0; i < sleepers; ++i)
            processes.push_back(std::make_unique<Spawned>(i < insideTheBundle ? sleeper : "/bin/sleep",
                                                          std::vector<std::string>{"600"}));
        const std::vector<std::string> environment{display.variable()};
        processes.push_back(std::make_unique<Spawned>(
            windows, std::vector<std::string>{"class=Fake,icon=yes", "class=Fake", "class=Fake"},
            environment));
        for (const char* name : {"class=Editor", "class=Visor", "class=Lienzo"})
            processes.push_back(
                std::make_unique<Spawned>(QUON_TEST_WINDOWS, std::vector<std::string>{name}, environment));
    }
};

uint64_t cpuOf(pid_t pid) {
    const auto stat = ProcessTable::stat(pid);
    return stat ? stat->cpuTime : 0;
}

void BM_ActivityRefresh(benchmark::State& state) {
    // Static because the library may call this function several times while it settles on an
    // iteration count; the 504 processes are then spawned once.
    static Scene scene;
    if (!scene.display.ready()) {
        state.SkipWithError(scene.display.problem().c_str());
        return;
    }
    RunningApps running(scene.display.name());
    // Gives the four window programs up to 250 x 20 ms = 5 s to appear; after that the run goes
    // ahead with whatever is listed.
    for (int i = 0; i < 250 && running.list().size() < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    UsageSampler sampler;
    std::size_t apps = 0, credited = 0;
    const uint64_t serverBefore = cpuOf(scene.display.serverPid());
    for (auto _ : state) {
        const auto listed = running.list();
        std::vector<SampledApp> input;
        // Applications without a bundle still count in "apps" but are not sampled.
        for (const auto& app : listed)
            if (!app.bundle.empty()) input.push_back({app.pid, app.bundle});
        const auto usage = sampler.sample(input);
        const auto memory = UsageSampler::systemMemory();
        benchmark::DoNotOptimize(memory);
        apps = listed.size();
        credited = usage.size();
    }
    const uint64_t serverNs = cpuOf(scene.display.serverPid()) - serverBefore;
    state.counters["apps"] = double(apps);
    state.counters["credited"] = double(credited);
    state.counters["processes"] = double(ProcessTable::list().value_or(std::vector<int32_t>{}).size());
    // Nanoseconds to milliseconds, then per refresh: 30,000,000 ns over 10 iterations gives 0.3.
    state.counters["server_ms"] = double(serverNs) / 1e6 / double(state.iterations());
}
BENCHMARK(BM_ActivityRefresh)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3);

} // namespace

BENCHMARK_MAIN();
