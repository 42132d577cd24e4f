// The bubble map's drawing: the item list of a folder with 80 packable subfolders right after the layout
// cache was emptied and again from the warm cache, and painting the largest item list a drawing can hold.
#include "App/Models/MapModel.h"
#include "Views/Map/BubbleItems.h"
#include "Views/Map/BubbleMapView.h"
#include "support/SizeTreeBuilder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int64_t MiB = 1 << 20;

// A tree whose root holds 80 subfolders of uneven sizes, each with `inner` files; the first subfolder holds
// only `firstInner` files, so that the grandchild budget ends exactly at its largest (700 + 15).
std::shared_ptr<FileNode> makeTree(SizeTreeBuilder& b, int inner, int firstInner, FileNode** focus) {
    std::vector<FileNode*> folders;
    for (int i = 0; i < 80; ++i) {
        const std::string path = "/h/d" + std::to_string(i);
        std::vector<FileNode*> files;
        const int count = i == 0 ? firstInner : inner;
        for (int j = 0; j < count; ++j)
            files.push_back(
                b.file(path + "/f" + std::to_string(j), (i == 0 ? 300 : 40 + (i * 7 + j * 3) % 50) * MiB));
        folders.push_back(b.folder(path, files));
    }
    *focus = b.folder("/h", folders);
    return b.share(*focus);
}

// A map model that has accepted `tree`, and a shown bubble map over it.
struct Map {
    std::shared_ptr<FileNode> tree;
    MapModel model;
    std::unique_ptr<BubbleMapView> view;

    explicit Map(std::shared_ptr<FileNode> root)
        : tree(root), model([root] {
              MapModel::Engines e;
              e.scan = [root](const std::string&, std::shared_ptr<ScanProgress>) { return root; };
              return e;
          }()) {
        model.scan();
        QElapsedTimer wait;
        wait.start();
        while (!model.root() && wait.elapsed() < 5000)
            QApplication::processEvents();
        view = std::make_unique<BubbleMapView>(&model, nullptr, NodeMenu::Actions{});
    }
};

void FirstDrawingAfterReset(benchmark::State& state) {
    SizeTreeBuilder b;
    FileNode* focus = nullptr;
    auto tree = makeTree(b, 20, 20, &focus);
    BubbleLayout layout;
    int64_t revision = 0;
    size_t items = 0;
    for (auto _ : state) {
        const auto scene = BubbleMap::build(layout, *focus, ++revision, 1200, 1000);
        items = scene.items.size();
        benchmark::DoNotOptimize(scene.items.data());
    }
    state.counters["items"] = double(items);
}
BENCHMARK(FirstDrawingAfterReset)->Unit(benchmark::kMillisecond);

void CachedRedraw(benchmark::State& state) {
    SizeTreeBuilder b;
    FileNode* focus = nullptr;
    auto tree = makeTree(b, 20, 20, &focus);
    BubbleLayout layout;
    (void)BubbleMap::build(layout, *focus, 1, 1200, 1000);
    size_t items = 0;
    for (auto _ : state) {
        const auto scene = BubbleMap::build(layout, *focus, 1, 1200, 1000);
        items = scene.items.size();
        benchmark::DoNotOptimize(scene.items.data());
    }
    state.counters["items"] = double(items);
}
BENCHMARK(CachedRedraw)->Unit(benchmark::kMillisecond);

// The list, then its painting, as the widget does on the first drawing after a new tree.
void FirstDrawingWithPainting(benchmark::State& state) {
    SizeTreeBuilder b;
    FileNode* focus = nullptr;
    Map map(makeTree(b, 20, 20, &focus));
    QImage image(1200, 1000, QImage::Format_ARGB32_Premultiplied);
    int64_t revision = 0;
    for (auto _ : state) {
        const auto scene = BubbleMap::build(map.view->layout(), *focus, ++revision, 1200, 1000);
        QPainter painter(&image);
        map.view->paintScene(painter, scene);
    }
}
BENCHMARK(FirstDrawingWithPainting)->Unit(benchmark::kMillisecond);

// 80 context circles, the frame, 80 children and 715 grandchildren, labels included.
void PaintLargestItemList(benchmark::State& state) {
    SizeTreeBuilder b;
    FileNode* inner = nullptr;
    auto innerTree = makeTree(b, 20, 11, &inner);
    std::vector<FileNode*> siblings{inner};
    for (int i = 0; i < 80; ++i)
        siblings.push_back(b.file("/s" + std::to_string(i), 2000 * MiB));
    FileNode* top = b.folder("/", siblings);
    Map map(b.share(top));
    map.model.open(inner);
    const int side = 1400;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    const auto scene = BubbleMap::build(map.view->layout(), *inner, map.model.revision(), side, side);
    int roles[4] = {0, 0, 0, 0};
    for (const auto& item : scene.items)
        ++roles[int(item.role)];
    for (auto _ : state) {
        QPainter painter(&image);
        image.fill(Qt::transparent);
        map.view->paintScene(painter, scene);
    }
    state.counters["context"] = roles[0];
    state.counters["children"] = roles[2];
    state.counters["grandchildren"] = roles[3];
}
BENCHMARK(PaintLargestItemList)->Unit(benchmark::kMillisecond);

} // namespace

// Drawings that make disc images every later drawing reuses, timed once each: the first drawing of the
// process (fonts and painter set up too), then a folder of other sizes in a process that has drawn before.
double drawOnce(int seed) {
    SizeTreeBuilder b;
    FileNode* focus = nullptr;
    std::vector<FileNode*> folders;
    for (int i = 0; i < 80; ++i) {
        std::vector<FileNode*> files;
        for (int j = 0; j < 20; ++j)
            files.push_back(b.file("/n/f", (7 + (seed * 131 + i * 17 + j * 29) % 97) * MiB + seed * 4096));
        folders.push_back(b.folder("/n/d" + std::to_string(i), files));
    }
    focus = b.folder("/n", folders);
    Map map(b.share(focus));
    static QImage image = [] { // the window's backing store exists before a folder is drawn
        QImage i(1200, 1000, QImage::Format_ARGB32_Premultiplied);
        i.fill(Qt::transparent);
        return i;
    }();
    QElapsedTimer timer;
    timer.start();
    const auto scene = BubbleMap::build(map.view->layout(), *focus, 1, 1200, 1000);
    QPainter painter(&image);
    map.view->paintScene(painter, scene);
    return timer.nsecsElapsed() / 1e6;
}

void coldDrawings() {
    std::printf("First drawing of the process (list and painting): %.2f ms\n", drawOnce(1));
    std::printf("First drawing of another folder (list and painting): %.2f ms\n", drawOnce(2));
    std::printf("First drawing of a third folder (list and painting): %.2f ms\n", drawOnce(3));
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    coldDrawings();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
