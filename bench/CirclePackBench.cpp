// Packing one folder's 80 children, and a layout's first pass over a folder with its grandchildren.
#include "Core/CirclePack.h"
#include "Core/DiskScanner.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

// Times circle packing alone on a prepared radius list, and BubbleLayout's first pass over two
// levels of a generated folder tree. Fixed seeds give the same inputs on every run, and both are
// built before the timed loops. Radii are square roots of values from 1 to 1,000,000,000, so each
// circle's area is proportional to its value and the radii reach about 31,623.
std::vector<double> radii(size_t count) {
    std::mt19937 random(3);
    std::vector<double> out;
    for (size_t i = 0; i < count; ++i)
        out.push_back(std::sqrt(double(1 + random() % 1'000'000'000)));
    // Sorting through reverse iterators leaves the largest radius first.
    std::sort(out.rbegin(), out.rend());
    return out;
}

void BM_Pack(benchmark::State& state) {
    const auto input = radii(size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(CirclePack::pack(input).radius);
}

// A folder of 80 children with 16 children each, laid out from an empty cache.
void BM_FirstLayout(benchmark::State& state) {
    auto tree = SizeTree::create();
    std::mt19937 random(5);
    std::vector<FileNode*> kids;
    for (int i = 0; i < 80; ++i) {
        std::vector<FileNode*> grand;
        for (int g = 0; g < 16; ++g)
            grand.push_back(
                tree->make("g", "/r/c/g", false, false, false, 1 + int64_t(random() % 1000000), 1));
        std::sort(grand.begin(), grand.end(), [](auto* a, auto* b) { return a->size > b->size; });
        int64_t size = 0;
        for (auto* g : grand)
            size += g->size;
        // A folder's size is the sum of its 16 files, so the order of the 80 folders follows their
        // contents.
        kids.push_back(tree->make("c", "/r/c", true, false, false, size, 16, grand));
    }
    std::sort(kids.begin(), kids.end(), [](auto* a, auto* b) { return a->size > b->size; });
    FileNode* root = tree->make("r", "/r", true, false, false, 1, 1, kids);
    int64_t revision = 0;
    for (auto _ : state) {
        // A new layout in each iteration keeps circles cached by the previous one out of the
        // measurement.
        BubbleLayout layout;
        layout.reset(++revision);
        for (const auto& entry : layout.packedChildren(*root)) {
            benchmark::DoNotOptimize(layout.circle(*entry.node));
            // Asking for each child's own children makes the pass cover the grandchildren too.
            for (const auto& inner : layout.packedChildren(*entry.node))
                benchmark::DoNotOptimize(layout.circle(*inner.node));
        }
    }
}

} // namespace

BENCHMARK(BM_Pack)->Arg(10)->Arg(80)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstLayout)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
