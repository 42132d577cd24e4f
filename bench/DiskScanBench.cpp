// Scan speed, memory and cancel latency of DiskScanner on generated trees under /tmp.
//   bench_DiskScanBench                          Google Benchmark run over four generated trees
//   bench_DiskScanBench --generate DIR SHAPE N   makes a tree of N files (SHAPE: balanced | skewed | wide,
//                                                all in one folder) or a chain of N levels (SHAPE: chain)
//   bench_DiskScanBench --mirror SOURCE DIR      SOURCE's folders, links and files again below DIR, each file
//                                                with its allocated size but no content (same device only)
//   bench_DiskScanBench --scan DIR               one scan, prints the root's size and item count
//   bench_DiskScanBench --memory DIR             one scan, prints peak and kept bytes per file
//   bench_DiskScanBench --chain DIR              chains of 10,000 to 40,000 folders below DIR: time and
//                                                peak memory per level of one scan (linear: both flat)
#include "Core/DiskScanner.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int filesPerFolder = 30;
constexpr int64_t MiB = 1024 * 1024;

bool noGate(std::string_view) {
    return false;
}

void makeFolder(const std::string& path) {
    ::mkdir(path.c_str(), 0755);
}

// Files with one allocated page each, so sizes are real but the disk barely fills.
void makeFiles(const std::string& folder, int count, int& made) {
    makeFolder(folder);
    const int dir = ::open(folder.c_str(), O_DIRECTORY | O_RDONLY);
    for (int i = 0; i < count; ++i) {
        std::string name = std::to_string(made++);
        name += ".dat";
        const int fd = ::openat(dir, name.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd >= 0) {
            ::posix_fallocate(fd, 0, 4096);
            ::close(fd);
        }
    }
    ::close(dir);
}

// `files` files in leaf folders of filesPerFolder, spread 10 x 10 x n below `at`.
void balanced(const std::string& at, int files, int& made) {
    makeFolder(at);
    const int leaves = std::max(1, files / filesPerFolder);
    for (int leaf = 0; leaf < leaves; ++leaf) {
        const std::string a = at + "/a" + std::to_string(leaf % 10);
        const std::string b = a + "/b" + std::to_string((leaf / 10) % 10);
        makeFolder(a);
        makeFolder(b);
        const int count = leaf + 1 == leaves ? files - leaf * filesPerFolder : filesPerFolder;
        makeFiles(b + "/c" + std::to_string(leaf / 100), count, made);
    }
}

void chain(const std::string& at, int levels);

void generate(const std::string& root, const std::string& shape, int files) {
    std::filesystem::create_directories(root);
    int made = 0;
    if (shape == "chain") {
        chain(root + "/top", files);
        return;
    }
    if (shape == "wide") {
        makeFiles(root + "/wide", files, made);
    } else if (shape == "skewed") {
        // 70 % of the files below one depth-2 folder, so a single walk would dominate.
        makeFolder(root + "/hot");
        balanced(root + "/hot/spot", files * 7 / 10, made);
        balanced(root + "/rest", files - made, made);
    } else {
        balanced(root, files, made);
    }
    // A few large files.
    for (int i = 0; i < 8; ++i) {
        const std::string path = root + "/large" + std::to_string(i) + ".bin";
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd >= 0) {
            ::posix_fallocate(fd, 0, (8 + 8 * i) * MiB);
            ::close(fd);
        }
    }
}

// `levels` nested folders "d" below `at`, built through descriptors (the depth passes PATH_MAX), one small
// file at the bottom.
void chain(const std::string& at, int levels) {
    makeFolder(at);
    int fd = ::open(at.c_str(), O_DIRECTORY | O_RDONLY);
    for (int i = 0; i < levels && fd >= 0; ++i) {
        ::mkdirat(fd, "d", 0755);
        const int next = ::openat(fd, "d", O_DIRECTORY | O_RDONLY | O_NOFOLLOW);
        ::close(fd);
        fd = next;
    }
    if (fd < 0) return;
    const int file = ::openat(fd, "bottom", O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (file >= 0) {
        ::posix_fallocate(file, 0, 4096);
        ::close(file);
    }
    ::close(fd);
}

// The shape of a real tree without its contents: folders made again, links copied, each regular file given
// the blocks the original has (posix_fallocate, so no data is written). Stays on SOURCE's device.
void mirror(const std::string& source, const std::string& target) {
    std::filesystem::create_directories(target);
    struct stat top {};
    if (::lstat(source.c_str(), &top) != 0) return;
    std::vector<std::pair<std::string, std::string>> pending{{source, target}};
    while (!pending.empty()) {
        const auto [from, to] = pending.back();
        pending.pop_back();
        DIR* dir = ::opendir(from.c_str());
        if (!dir) continue;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            const std::string in = from + "/" + name, out = to + "/" + name;
            struct stat st {};
            if (::lstat(in.c_str(), &st) != 0 || st.st_dev != top.st_dev) continue;
            if (S_ISDIR(st.st_mode)) {
                ::mkdir(out.c_str(), 0755);
                pending.emplace_back(in, out);
            } else if (S_ISLNK(st.st_mode)) {
                char link[4096];
                const ssize_t n = ::readlink(in.c_str(), link, sizeof link - 1);
                if (n >= 0) ::symlink(std::string(link, size_t(n)).c_str(), out.c_str());
            } else if (S_ISREG(st.st_mode)) {
                const int fd = ::open(out.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
                if (fd < 0) continue;
                if (st.st_blocks > 0) ::posix_fallocate(fd, 0, off_t(st.st_blocks) * 512);
                ::close(fd);
            }
        }
        ::closedir(dir);
    }
}

double processCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Resident set in bytes: "VmRSS" now, or "VmHWM" (the peak since the last reset).
int64_t statusBytes(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + std::strlen(key) + 1) * 1024;
    return 0;
}

struct Tree {
    std::string path;
    int files;
};

std::string benchRoot;
std::map<std::string, Tree> trees;

const Tree& tree(const std::string& shape, int files) {
    const std::string key = shape + std::to_string(files);
    auto hit = trees.find(key);
    if (hit != trees.end()) return hit->second;
    const std::string path = benchRoot + "/" + key;
    std::fprintf(stderr, "generating %s ...\n", path.c_str());
    generate(path, shape, files);
    return trees[key] = Tree{path, files};
}

// Memory of one scan in a fresh process (this program run with --memory): peak resident size and the
// resident size kept with the tree, minus the resident size before the scan, per file scanned.
std::pair<int64_t, int64_t> memoryPerFile(const std::string& path) {
    std::error_code error;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    const std::string command = "'" + self + "' --memory '" + path + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    long long peak = -1, kept = -1;
    if (pipe) {
        if (std::fscanf(pipe, "%lld %lld", &peak, &kept) != 2) peak = kept = -1;
        ::pclose(pipe);
    }
    return {peak, kept};
}

int64_t countNodes(const FileNode* root) {
    int64_t nodes = 0;
    std::vector<const FileNode*> stack{root};
    while (!stack.empty()) {
        const FileNode* n = stack.back();
        stack.pop_back();
        ++nodes;
        for (const FileNode* c : n->children)
            stack.push_back(c);
    }
    return nodes;
}

void BM_Scan(benchmark::State& state, const std::string& shape) {
    const Tree& t = tree(shape, int(state.range(0)));
    const auto [peakPerFile, keptPerFile] = memoryPerFile(t.path);
    const int64_t nodes =
        countNodes(DiskScanner::scan(t.path, std::make_shared<ScanProgress>(), {}, noGate).get());
    double cpu = 0;
    for (auto _ : state) {
        const double cpuBefore = processCpuSeconds();
        auto root = DiskScanner::scan(t.path, std::make_shared<ScanProgress>(), {}, noGate);
        cpu += processCpuSeconds() - cpuBefore;
        benchmark::DoNotOptimize(root->size);
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
    state.counters["cpu_s"] = cpu / double(state.iterations());
    state.counters["nodes"] = double(nodes);
    state.counters["files"] = t.files;
    state.counters["peak_B_per_file"] = double(peakPerFile);
    state.counters["kept_B_per_file"] = double(keptPerFile);
}

// Time from cancel() to the scan's return, cancelling at several points of a scan.
void BM_CancelLatency(benchmark::State& state) {
    const Tree& t = tree("balanced", int(state.range(0)));
    double worst = 0;
    int round = 0;
    for (auto _ : state) {
        auto progress = std::make_shared<ScanProgress>();
        std::chrono::steady_clock::time_point cancelled, returned;
        std::thread scanner([&] {
            auto root = DiskScanner::scan(t.path, progress, {}, noGate);
            returned = std::chrono::steady_clock::now();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + 10 * (round++ % 5)));
        cancelled = std::chrono::steady_clock::now();
        progress->cancel();
        scanner.join();
        const double ms = std::chrono::duration<double, std::milli>(returned - cancelled).count();
        worst = std::max(worst, ms);
        state.SetIterationTime(std::max(0.0, ms) / 1000);
    }
    state.counters["worst_ms"] = worst;
}

} // namespace

BENCHMARK_CAPTURE(BM_Scan, balanced, std::string("balanced"))
    ->Arg(300'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);
BENCHMARK_CAPTURE(BM_Scan, skewed, std::string("skewed"))
    ->Arg(300'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);
BENCHMARK(BM_CancelLatency)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--generate") {
        generate(argv[2], argv[3], std::atoi(argv[4]));
        return 0;
    }
    if (argc == 4 && std::string(argv[1]) == "--mirror") {
        mirror(argv[2], argv[3]);
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--memory") {
        const int64_t before = statusBytes("VmRSS:");
        auto root = DiskScanner::scan(argv[2], std::make_shared<ScanProgress>(), {}, noGate);
        const int64_t files = std::max<int64_t>(1, root->itemCount);
        std::printf("%lld %lld\n", (long long)((statusBytes("VmHWM:") - before) / files),
                    (long long)((statusBytes("VmRSS:") - before) / files));
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--chain") {
        std::printf("%8s %10s %12s %14s\n", "levels", "scan_s", "us_per_level", "peak_B_per_level");
        for (int levels : {10'000, 20'000, 40'000}) {
            const std::string at = std::string(argv[2]) + "/chain" + std::to_string(levels);
            chain(at, levels);
            std::ofstream("/proc/self/clear_refs") << "5"; // the peak restarts from here
            const int64_t before = statusBytes("VmRSS:");
            const auto start = std::chrono::steady_clock::now();
            auto root = DiskScanner::scan(at, std::make_shared<ScanProgress>(), {}, noGate);
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("%8d %10.3f %12.2f %14lld\n", levels, seconds, seconds * 1e6 / levels,
                        (long long)((statusBytes("VmHWM:") - before) / levels));
            if (root->size != 4096) std::printf("wrong size %lld\n", (long long)root->size);
        }
        return 0;
    }
    if ((argc == 3 || argc == 4) && std::string(argv[1]) == "--scan") {
        const unsigned threads =
            argc == 4 ? unsigned(std::atoi(argv[3])) : std::thread::hardware_concurrency();
        auto root = DiskScanner::scan(argv[2], std::make_shared<ScanProgress>(), {}, noGate, threads);
        std::printf("%lld %lld\n", (long long)root->size, (long long)root->itemCount);
        return 0;
    }
    char pattern[] = "/tmp/quon-bench-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    benchRoot = pattern;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(benchRoot, ignored);
    return 0;
}
