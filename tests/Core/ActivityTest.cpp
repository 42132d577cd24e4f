#include "Core/Activity.h"

#include "support/FakeProcTable.h"
#include "support/Spawned.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

using Process = FakeProcTable::Process;
constexpr uint64_t second = 1'000'000'000;

// A sampler on a fixture table whose clock the test moves.
struct Fixture {
    TempTree tree;
    FakeProcTable table{tree};
    std::shared_ptr<uint64_t> clock = std::make_shared<uint64_t>(1000 * second);
    UsageSampler sampler{table.root(), [clock = clock] { return *clock; }};
    void advance(uint64_t ns) { *clock += ns; }
};

Process process(int32_t pid, std::string executable, double seconds = 0, int64_t kib = 0) {
    return {.pid = pid,
            .executable = std::move(executable),
            .userTicks = FakeProcTable::ticks(seconds),
            .anonKiB = kib};
}

TEST(UsageSampler, CreditsEveryProcessInsideTheBundleAndCountsFromTheSecondSample) {
    Fixture f;
    f.table.add(process(10, "/A/Editor.app/Contents/MacOS/Editor", 1.0, 100));
    f.table.add(
        process(11, "/A/Editor.app/Contents/Frameworks/Helper.app/Contents/MacOS/helper (deleted)", 2.0, 50));
    f.table.add(process(12, "/A/Editor.app2/bin/x", 0, 7));
    f.table.add(process(13, "/usr/bin/tool", 0, 3));
    f.table.add(process(14, "/usr/bin/toolbox", 0, 5));
    const std::vector<SampledApp> apps = {
        {900, "/A/Editor.app"}, {901, "/A/Editor.app"}, {902, "/usr/bin/tool"}};

    // First sample: no baseline, so no processor time; the memory is real.
    EXPECT_EQ(f.sampler.sample(apps), (Usages{{900, {0, 150 * 1024}}, {902, {0, 3 * 1024}}}));

    f.advance(2 * second);
    f.table.setTicks(process(10, ""), FakeProcTable::ticks(1.5));
    f.table.setTicks(process(11, ""), FakeProcTable::ticks(2.0), FakeProcTable::ticks(1.0));
    // Two instances of one bundle: everything goes to the first; the second is absent.
    const auto second = f.sampler.sample(apps);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_DOUBLE_EQ(second.at(900).cpu, 75.0); // 1.5 s of processor time in 2 s
    EXPECT_EQ(second.at(900).memory, 150 * 1024);
    EXPECT_EQ(second.at(902), (Usage{0, 3 * 1024}));
}

TEST(UsageSampler, TheBaselineIsLostWhenNothingOrNoTableWasRead) {
    Fixture f;
    f.table.add(process(10, "/A/Editor.app/Editor", 1.0, 8));
    const std::vector<SampledApp> apps = {{10, "/A/Editor.app"}};
    (void)f.sampler.sample(apps);

    // No applications: the table is read, nothing is kept.
    f.advance(second);
    EXPECT_TRUE(f.sampler.sample({}).empty());
    f.advance(second);
    f.table.setTicks(process(10, ""), FakeProcTable::ticks(2.0));
    EXPECT_EQ(f.sampler.sample(apps), (Usages{{10, {0, 8 * 1024}}}));

    // An unreadable table: empty, and the next sample starts over.
    ASSERT_EQ(std::rename(f.table.root().c_str(), (f.table.root() + ".away").c_str()), 0);
    f.advance(second);
    EXPECT_TRUE(f.sampler.sample(apps).empty());
    ASSERT_EQ(std::rename((f.table.root() + ".away").c_str(), f.table.root().c_str()), 0);
    f.advance(second);
    f.table.setTicks(process(10, ""), FakeProcTable::ticks(3.0));
    EXPECT_EQ(f.sampler.sample(apps), (Usages{{10, {0, 8 * 1024}}}));
    // The interval ran from the unreadable sample: it still advanced the time.
    f.advance(second);
    f.table.setTicks(process(10, ""), FakeProcTable::ticks(3.5));
    EXPECT_DOUBLE_EQ(f.sampler.sample(apps).at(10).cpu, 50.0);
}

TEST(UsageSampler, TheInnermostBundleWins) {
    Fixture f;
    f.table.add(process(20, "/A/Big.app/Contents/MacOS/big", 0, 1));
    f.table.add(process(21, "/A/Big.app/Contents/Helpers/Small.app/Contents/MacOS/small", 0, 2));
    EXPECT_EQ(f.sampler.sample({{1, "/A/Big.app"}, {2, "/A/Big.app/Contents/Helpers/Small.app"}}),
              (Usages{{1, {0, 1024}}, {2, {0, 2048}}}));
    EXPECT_EQ(f.sampler.sample({{1, "/A/Big.app"}}), (Usages{{1, {0, 3072}}}));
}

TEST(UsageSampler, AReusedPidAndATinyIntervalCountNoTime) {
    Fixture f;
    f.table.add(process(30, "/A/Editor.app/Editor", 5.0, 1));
    const std::vector<SampledApp> apps = {{30, "/A/Editor.app"}};
    (void)f.sampler.sample(apps);

    // Less time than remembered: another process under the same pid. It becomes the baseline.
    f.advance(second);
    f.table.setTicks(process(30, ""), FakeProcTable::ticks(0.5));
    EXPECT_EQ(f.sampler.sample(apps).at(30).cpu, 0.0);
    f.advance(second);
    f.table.setTicks(process(30, ""), FakeProcTable::ticks(1.0));
    EXPECT_DOUBLE_EQ(f.sampler.sample(apps).at(30).cpu, 50.0);

    // No time at all between two samples.
    f.table.setTicks(process(30, ""), FakeProcTable::ticks(2.0));
    EXPECT_EQ(f.sampler.sample(apps).at(30).cpu, 0.0);
}

TEST(UsageSampler, ClockUnitsBecomeNanosecondsWithoutOverflow) {
    TempTree tree;
    FakeProcTable table(tree);
    table.add(process(40, "/A/Editor.app/Editor", 0, 1));
    auto clock = std::make_shared<uint64_t>(0);
    // Two units make two thirds of a nanosecond: less than one, so no processor time is measured.
    UsageSampler thirds(table.root(), [clock] { return *clock; }, {1, 3});
    (void)thirds.sample({{40, "/A/Editor.app"}});
    *clock += 2;
    table.setTicks(process(40, ""), FakeProcTable::ticks(1.0));
    EXPECT_EQ(thirds.sample({{40, "/A/Editor.app"}}).at(40).cpu, 0.0);

    // An interval whose product with the numerator passes 64 bits (2e17 units * 125), with 1e17 units of
    // processor time in it.
    *clock = 0;
    UsageSampler large(table.root(), [clock] { return *clock; }, {125, 3000});
    (void)large.sample({{40, "/A/Editor.app"}});
    *clock = 200'000'000'000'000'000ull;
    table.setTicks(process(40, ""), FakeProcTable::ticks(1.0) + FakeProcTable::ticks(1e8));
    EXPECT_NEAR(large.sample({{40, "/A/Editor.app"}}).at(40).cpu, 50.0, 1e-6);
}

TEST(UsageSampler, ExaminesAtMost4096ProcessesAndMatchesDecodedPaths) {
    Fixture f;
    for (int32_t pid = 100; pid < 100 + 4100; ++pid)
        f.table.add(process(pid, "/A/Many.app/p", 0, 1));
    EXPECT_EQ(f.sampler.sample({{1, "/A/Many.app"}}).at(1).memory, 4096 * 1024);

    Fixture g;
    g.table.add(process(50, "/x/F\xff.app/run", 0, 4));
    EXPECT_EQ(g.sampler.sample({{50, "/x/F\xEF\xBF\xBD.app"}}), (Usages{{50, {0, 4096}}}));
}

TEST(UsageSampler, MeasuresARealBusyProcess) {
    TempTree tree;
    const std::string burner = tree.program("Burner.app/Contents/MacOS/burner", "/bin/sh");
    const std::string idler = tree.program("Idle.app/Contents/MacOS/idle", "/bin/sleep");
    Spawned busy(burner, {"-c", "while :; do :; done"});
    Spawned idle(idler, {"30"});
    ASSERT_TRUE(busy.started() && idle.started());
    const std::vector<SampledApp> apps = {{busy.pid(), tree.path("Burner.app")},
                                          {idle.pid(), tree.path("Idle.app")}};
    UsageSampler sampler;
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // both have exec'd
    (void)sampler.sample(apps);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const auto usage = sampler.sample(apps);
    ASSERT_EQ(usage.size(), 2u);
    EXPECT_GT(usage.at(busy.pid()).cpu, 20.0);
    EXPECT_LT(usage.at(idle.pid()).cpu, 5.0);
    EXPECT_GT(usage.at(busy.pid()).memory, 0);
    EXPECT_GT(usage.at(idle.pid()).memory, 0);

    const auto memory = UsageSampler::systemMemory();
    EXPECT_GT(memory.used, 0);
    EXPECT_LE(memory.used, memory.total);
}

} // namespace
