// The main window as a user meets it: launch to the first painted window, a sidebar click to the new pane's
// first paint, and the processor time the window takes while it sits idle with the permission sheet polling.
// Runs offscreen unless a platform is named (-platform xcb under a display).
#include "App/Models/AppState.h"
#include "App/Models/CleanModel.h"
#include "App/QuonApp.h"
#include "Views/Shell/RootView.h"
#include "Views/Shell/Sidebar.h"
#include "support/CleanFakes.h"
#include "support/FakeState.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMainWindow>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Records the first paint of `target` or of any widget inside it.
class FirstPaint : public QObject {
  public:
    explicit FirstPaint(QWidget* target) : target_(target) { qApp->installEventFilter(this); }
    ~FirstPaint() override { qApp->removeEventFilter(this); }
    [[nodiscard]] bool seen() const { return seen_; }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && target_ && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w == target_ || target_->isAncestorOf(w)) seen_ = true;
        }
        return false;
    }
    // Runs the event loop until the paint came; false after `ms`.
    bool wait(int ms = 5000) {
        QElapsedTimer clock;
        clock.start();
        while (!seen_ && clock.elapsed() < ms)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        return seen_;
    }

  private:
    QPointer<QWidget> target_;
    bool seen_ = false;
};

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Seconds since this process was started, from the kernel's start time of it.
double secondsSinceProcessStart() {
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
    }
    const double started = std::stod(field) / double(sysconf(_SC_CLK_TCK));
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9 - started;
}

// The real catalogue's 18 categories, each answering a few items at once.
std::vector<CleanCategory> loadedCategories() {
    std::vector<CleanCategory> categories = CleanCatalog::all();
    int n = 0;
    for (auto& category : categories) {
        const std::string id = category.id;
        const int count = 3 + (n++ % 5);
        category.scan = [id, count] {
            std::vector<CleanItem> items;
            for (int i = 0; i < count; ++i)
                items.push_back(fileItem("/fake/" + id + "/item" + std::to_string(i), (i + 1) * 7'340'032));
            return items;
        };
    }
    return categories;
}

// The window of the program, on fake services: a cleanup scan that has finished and a mapped folder.
struct Window {
    FakeState fake{true, loadedCategories()};
    std::unique_ptr<AppState> state;
    std::unique_ptr<RootView> root;

    Window() {
        state = std::make_unique<AppState>(fake.services);
        state->clean()->scan();
        QElapsedTimer wait;
        wait.start();
        while ((state->clean()->isScanning()) && wait.elapsed() < 5000)
            QApplication::processEvents();
        root = std::make_unique<RootView>(*state);
        root->resize(1280, 820);
        root->show();
        FirstPaint painted(root.get());
        painted.wait();
    }

    void click(Pane pane) {
        QListWidget* list = root->sidebar()->findChild<QListWidget*>(QStringLiteral("sidebarList"));
        const QRect row = list->visualItemRect(list->item(int(pane)));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    }
};

Window& window() {
    static Window* w = new Window; // lives for the whole run
    return *w;
}

// From the click on a sidebar row to the first paint of the pane it shows.
void PaneSwitch(benchmark::State& state) {
    Window& w = window();
    const Pane panes[] = {Pane::home, Pane::clean, Pane::map};
    const Pane to = panes[state.range(0)];
    for (auto _ : state) {
        w.click(Pane::apps);
        FirstPaint settle(w.root->paneView());
        settle.wait();
        const auto start = std::chrono::steady_clock::now();
        w.click(to);
        FirstPaint painted(w.root->paneView());
        const bool seen = painted.wait();
        const auto end = std::chrono::steady_clock::now();
        if (!seen) state.SkipWithError("the pane was never painted");
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.SetLabel(rawValue(to).toStdString());
}
BENCHMARK(PaneSwitch)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The window sitting still at launch: the permission sheet re-checks every 2 s, and each check reads disk
// figures a little off the last ones, as a live volume gives them: a few kilobytes (nothing drawn changes),
// or 200 MB (the texts change, the ring's arc by less than a pixel).
void IdleWithSheet(benchmark::State& state) {
    const int64_t step = state.range(0);
    for (auto _ : state) {
        FakeState fake(false);
        auto used = std::make_shared<int64_t>(0);
        fake.services.disk = [used, step] {
            *used += step;
            return DiskInfo{1'000'000'000'000, 400'000'000'000 - (step < 65536 ? *used % 65536 : *used)};
        };
        AppState appState(fake.services);
        RootView root(appState);
        root.resize(1280, 820);
        root.show();
        FirstPaint painted(&root);
        painted.wait();
        // Start-up over: the sheet is up and its first checks have begun.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 1000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        const double cpu0 = processCpuSeconds();
        clock.restart();
        QEventLoop still;
        QTimer::singleShot(10000, &still, &QEventLoop::quit);
        still.exec();
        const double wall = double(clock.elapsed()) / 1000;
        const double cpu = processCpuSeconds() - cpu0;
        state.SetIterationTime(wall);
        state.counters["cpu_percent"] = 100.0 * cpu / wall;
        root.dismissSheet();
    }
}
BENCHMARK(IdleWithSheet)
    ->Arg(4096)
    ->Arg(200'000'000)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    bool platformNamed = false;
    for (int i = 1; i < argc; ++i)
        platformNamed = platformNamed || std::string(argv[i]) == "-platform";
    if (!platformNamed && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quon"));
    {
        // Launch to the first painted window: the program's own start, cold, on its real services (no
        // single-instance server, so a running Quon is left alone).
        QuonAppServices services;
        services.serverName = QString();
        const auto start = std::chrono::steady_clock::now();
        auto quon = std::make_unique<QuonApp>(std::move(services));
        FirstPaint painted(quon->mainWindow());
        painted.wait();
        const double inProgram =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const double sinceLaunch = secondsSinceProcessStart() * 1000;
        std::printf("FirstWindow: %.1f ms from process start to the first painted window "
                    "(%.1f ms of it after the application object)\n",
                    sinceLaunch, inProgram);
        // Then the program sitting still on its real services for 10 s, the sheet up where access is missing.
        QEventLoop settle;
        QTimer::singleShot(1000, &settle, &QEventLoop::quit);
        settle.exec();
        const double cpu0 = processCpuSeconds();
        QElapsedTimer clock;
        clock.start();
        QEventLoop still;
        QTimer::singleShot(10000, &still, &QEventLoop::quit);
        still.exec();
        std::printf("IdleProgram: %.2f %% of a core over %.1f s after start-up (%s)\n",
                    100.0 * (processCpuSeconds() - cpu0) / (double(clock.elapsed()) / 1000),
                    double(clock.elapsed()) / 1000,
                    quon->rootView() && quon->rootView()->permissionSheet() ? "permission sheet shown"
                                                                            : "no permission sheet");
        if (RootView* root = quon->rootView()) root->dismissSheet();
        quon->mainWindow()->close();
        QApplication::processEvents();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fflush(stdout);
    std::_Exit(0); // the window and models live until the end; skip their teardown
}
