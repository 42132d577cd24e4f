// The activity model against a fake platform and sampler, and once against the real ones under Xvfb.
#include "App/Models/ActivityModel.h"

#include "support/QtWait.h"
#include "support/Spawned.h"
#include "support/TempTree.h"
#include "support/VirtualDisplay.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace {

// Leaves out what a case doesn't pass: running(40, "") has neither bundle nor URL, and isHidden
// keeps its default, so tests that need a hidden application set the flag themselves.
RunningApp running(int32_t pid, std::string name, std::string bundle = {},
                   std::optional<std::string> url = {}) {
    RunningApp app;
    app.pid = pid;
    app.name = std::move(name);
    app.bundle = std::move(bundle);
    app.bundleURL = std::move(url);
    return app;
}

// The platform and sampler as the test sets them; it records what the model asked of them.
struct Fake {
    // Guards what the sample engine shares with the test. The list and the action engines touch
    // apps and actions without it, so they count on being called on the test's own thread.
    std::mutex mutex;
    std::vector<RunningApp> apps;
    Usages usage;
    std::vector<std::vector<SampledApp>> samples; // each sample's input
    std::vector<qint64> sampleStarts;             // ms on `clock`
    QElapsedTimer clock;
    // samplingNow rises when a sample starts and falls when it ends; mostAtOnce keeps its highest
    // value, so two overlapping samples would leave 2 there.
    int samplingNow = 0, mostAtOnce = 0;
    int sampleMs = 0;                 // how long each sample takes
    // Null means samples are not held.
    std::shared_ptr<Gate> gate;       // holds the samples until opened
    std::vector<std::string> actions; // "hide 10"
    bool trusted = true;
    bool loginEnabled = false;
    std::string loginRefusal; // not empty: the login item cannot be switched

    Fake() { clock.start(); }
    // Counts samples that have started, not finished: the input is stored before the gate and the
    // sleep, so a held sample is already counted.
    int sampleCount() {
        std::lock_guard lock(mutex);
        return int(samples.size());
    }
};

// Every engine that needs the fake owns a share of it, so a sample still running when a test ends
// has valid memory to finish in. The default interval of 10 s keeps the regular loop out of short
// tests, leaving the quick refreshes after 30 ms as the ones to count.
ActivityModel::Engines engines(std::shared_ptr<Fake> f, int intervalMs = 10000, int bumpMs = 30) {
    ActivityModel::Engines e;
    e.list = [f] { return f->apps; };
    // Makes one engine per verb. Capturing the bare pointer is enough because the verbs are string
    // literals, which live as long as the program.
    const auto record = [f](const char* verb) {
        return [f, verb](const RunningApp& app) {
            f->actions.push_back(std::string(verb) + " " + std::to_string(app.pid));
            return true;
        };
    };
    e.activate = record("activate");
    e.hide = record("hide");
    e.unhide = record("unhide");
    e.quit = record("quit");
    e.forceQuit = record("forceQuit");
    e.minimize = record("minimize");
    e.ensureAccessibility = [f] { return f->trusted; };
    e.sample = [f](const std::vector<SampledApp>& input) {
        // The settings are copied out under the lock and used after it is released. Waiting at the
        // gate with the mutex held would block sampleCount() in the test, which then could not
        // reach the line that opens the gate.
        std::shared_ptr<Gate> gate;
        int ms = 0;
        Usages answer;
        {
            std::lock_guard lock(f->mutex);
            f->samples.push_back(input);
            f->sampleStarts.push_back(f->clock.elapsed());
            f->mostAtOnce = std::max(f->mostAtOnce, ++f->samplingNow);
            gate = f->gate;
            ms = f->sampleMs;
            // The answer is fixed when the sample starts; usage changed during the wait or the
            // sleep shows in the next sample.
            answer = f->usage;
        }
        if (gate) gate->wait();
        if (ms) QThread::msleep(ms);
        // Locked again for the decrement, which comes after the wait so that samplingNow covers
        // the sample's whole duration.
        std::lock_guard lock(f->mutex);
        --f->samplingNow;
        return answer;
    };
    e.systemMemory = [] { return ProcessTable::Memory{6000, 16000}; };
    // Differs from the 16000 above on purpose, so a test can tell whether memoryTotal() came from
    // this start value or from a refresh.
    e.physicalMemory = [] { return int64_t(16384); };
    e.launchAtLogin = [f] { return f->loginEnabled; };
    e.setLaunchAtLogin = [f](bool on) {
        // A refusal leaves loginEnabled as it was, so reading the state back gives the old value.
        if (!f->loginRefusal.empty()) return LoginItem::Outcome{false, f->loginRefusal};
        f->loginEnabled = on;
        return LoginItem::Outcome{true, {}};
    };
    // The application with pid 20 therefore plays the program itself, which hideAll() and
    // minimizeAll() spare.
    e.ownPid = 20;
    e.refreshIntervalMs = intervalMs;
    e.bumpDelayMs = bumpMs;
    return e;
}

// Keeps the order, so the results check sorting as well as membership.
std::vector<int32_t> pids(const std::vector<AppUsage>& apps) {
    std::vector<int32_t> out;
    for (const auto& app : apps)
        out.push_back(app.pid);
    return out;
}

TEST(ActivityModel, SortTextsAndTheStateBeforeStart) {
    EXPECT_EQ(ActivityModel::rawValue(ActivityModel::Sort::cpu), QStringLiteral("CPU"));
    EXPECT_EQ(ActivityModel::rawValue(ActivityModel::Sort::memory), QStringLiteral("Memoria"));
    EXPECT_EQ(ActivityModel::sortFromRawValue(QStringLiteral("Memoria")), ActivityModel::Sort::memory);
    // The lookup is exact: a different case gives no sort at all, not a default.
    EXPECT_EQ(ActivityModel::sortFromRawValue(QStringLiteral("memoria")), std::nullopt);

    auto f = std::make_shared<Fake>();
    f->loginEnabled = true;
    f->apps = {running(10, "Editor", "/A/Editor.app", "/A/Editor.app")};
    ActivityModel model(engines(f, 20));
    // Five intervals of 20 ms, long enough for a loop started by the constructor to show itself.
    spin(100);
    EXPECT_EQ(f->sampleCount(), 0); // nothing runs before start()
    EXPECT_TRUE(model.apps().empty());
    EXPECT_EQ(model.sort(), ActivityModel::Sort::cpu);
    EXPECT_EQ(model.memoryUsed(), 0);
    EXPECT_EQ(model.memoryTotal(), 16384);
    EXPECT_TRUE(model.launchAtLogin());
    EXPECT_EQ(model.totalCPU(), 0.0);
}

TEST(ActivityModel, RefreshesAtOnceThenAnIntervalAfterEachRefreshEnded) {
    auto f = std::make_shared<Fake>();
    // One application per naming case: its own name, no name with a bundle that is not an .app, no
    // name with an .app whose file name serves, and neither name nor bundle.
    f->apps = {running(10, "Editor", "/A/Editor.app", "/A/Editor.app"), running(20, "", "/usr/bin/tool"),
               running(30, "", "/B/Zed.app", "/B/Zed.app"), running(40, "")};
    // Pid 99 is not in the list and must not add a row; pid 40 has no entry and must read as zero.
    f->usage = {{10, {12.5, 4096}}, {99, {1, 1}}};
    f->sampleMs = 60;
    ActivityModel model(engines(f, 300));
    QSignalSpy changed(&model, &ActivityModel::appsChanged);
    model.start();
    // The second call must not begin a second loop, which the spacing of the samples below would
    // reveal.
    model.start();
    ASSERT_TRUE(waitUntil([&] { return !model.apps().empty(); }, 2000));
    EXPECT_LT(f->sampleStarts.at(0), 250); // at once, not an interval later

    const auto& apps = model.apps();
    EXPECT_EQ(pids(apps), (std::vector<int32_t>{10, 20, 30, 40}));
    EXPECT_EQ(apps[0], (AppUsage{10, "Editor", "/A/Editor.app", 12.5, 4096, false, false}));
    EXPECT_EQ(apps[1].name, "App"); // no name and no application bundle
    EXPECT_EQ(apps[2].name, "Zed");
    EXPECT_EQ(apps[3], (AppUsage{40, "App", std::nullopt, 0, 0, false, false}));
    EXPECT_EQ(model.memoryUsed(), 6000);
    EXPECT_EQ(model.memoryTotal(), 16000);
    // Only applications with a bundle are sampled.
    EXPECT_EQ(f->samples.at(0),
              (std::vector<SampledApp>{{10, "/A/Editor.app"}, {20, "/usr/bin/tool"}, {30, "/B/Zed.app"}}));

    // One loop: each sample starts at least a sample's time plus the interval after the one before.
    ASSERT_TRUE(waitUntil([&] { return f->sampleCount() >= 4; }, 5000));
    std::lock_guard lock(f->mutex);
    // A sample takes 60 ms and the interval is 300 ms, so starts lie about 360 ms apart; 355
    // leaves a little room for timer rounding. An interval counted from start to start would give
    // 300 and fail.
    for (std::size_t i = 1; i < f->sampleStarts.size(); ++i)
        EXPECT_GE(f->sampleStarts[i] - f->sampleStarts[i - 1], 355) << i;
    // Nothing changed between the refreshes: the list notified once.
    EXPECT_EQ(changed.count(), 1);
}

TEST(ActivityModel, NotifiesOnlyOnChange) {
    auto f = std::make_shared<Fake>();
    f->apps = {running(10, "Editor", "/A/Editor.app")};
    ActivityModel model(engines(f, 30));
    QSignalSpy apps(&model, &ActivityModel::appsChanged);
    QSignalSpy used(&model, &ActivityModel::memoryUsedChanged);
    QSignalSpy total(&model, &ActivityModel::memoryTotalChanged);
    QSignalSpy sort(&model, &ActivityModel::sortChanged);
    model.start();
    ASSERT_TRUE(waitUntil([&] { return f->sampleCount() >= 3; }));
    // The third sample has only started at this point; this lets its result arrive before the
    // notifications are counted.
    spin(50);
    // The first refresh turns an empty list into one row, used memory from 0 to 6000 and the total
    // from 16384 to 16000. The later refreshes bring equal values and stay silent.
    EXPECT_EQ(apps.count(), 1);
    EXPECT_EQ(used.count(), 1);
    EXPECT_EQ(total.count(), 1);

    {
        std::lock_guard lock(f->mutex);
        f->usage = {{10, {0.5, 0}}};
    }
    ASSERT_TRUE(waitUntil([&] { return apps.count() == 2; }));
    // The figures stay equal here, so the hidden flag alone must count as a change of the list.
    f->apps[0].isHidden = true;
    ASSERT_TRUE(waitUntil([&] { return apps.count() == 3; }));
    EXPECT_TRUE(model.apps()[0].isHidden);

    // cpu is already the initial sort, so setting it again must not notify.
    model.setSort(ActivityModel::Sort::cpu);
    EXPECT_EQ(sort.count(), 0);
    model.setSort(ActivityModel::Sort::memory);
    EXPECT_EQ(sort.count(), 1);
}

TEST(ActivityModel, SortedIsLargestFirstAndStable) {
    auto f = std::make_shared<Fake>();
    f->apps = {running(1, "a", "/a"), running(2, "b", "/b"), running(3, "c", "/c"), running(4, "d", "/d")};
    // Each key has a tie: 1 and 3 share 5 % CPU, 1 and 2 share 100 of memory. Tied rows must stay
    // in the system's order.
    f->usage = {{1, {5, 100}}, {2, {80, 100}}, {3, {5, 300}}, {4, {60, 0}}};
    ActivityModel model(engines(f));
    model.start();
    ASSERT_TRUE(waitUntil([&] { return model.apps().size() == 4; }));
    EXPECT_EQ(pids(model.apps()), (std::vector<int32_t>{1, 2, 3, 4})); // the system's order
    // By CPU that is 80, 60, 5, 5, with 1 before 3; by memory below it is 300, 100, 100, 0, with 1
    // before 2.
    EXPECT_EQ(pids(model.sorted()), (std::vector<int32_t>{2, 4, 1, 3}));
    model.setSort(ActivityModel::Sort::memory);
    EXPECT_EQ(pids(model.sorted()), (std::vector<int32_t>{3, 1, 2, 4}));
    EXPECT_DOUBLE_EQ(model.totalCPU(), 150.0);
}

TEST(ActivityModel, ActionsFindTheApplicationAgainAndRefreshSoon) {
    auto f = std::make_shared<Fake>();
    f->apps = {running(10, "Editor", "/a"), running(20, "Quon", "/q"), running(30, "Visor", "/v")};
    ActivityModel model(engines(f)); // the loop waits 10 s: only quick refreshes come in between
    model.start();
    ASSERT_TRUE(waitUntil([&] { return model.apps().size() == 3; }));
    // Copies, not references: the rows are passed to the actions after later refreshes have
    // replaced the model's list.
    const AppUsage editor = model.apps()[0], quon = model.apps()[1], visor = model.apps()[2];
    const AppUsage gone{99, "Ido", std::nullopt, 0, 0, false, false};

    using Action = void (ActivityModel::*)(const AppUsage&);
    const std::pair<Action, const char*> singles[] = {{&ActivityModel::activate, "activate"},
                                                      {&ActivityModel::hide, "hide"},
                                                      {&ActivityModel::unhide, "unhide"},
                                                      {&ActivityModel::quit, "quit"},
                                                      {&ActivityModel::forceQuit, "forceQuit"}};
    for (const auto& [action, verb] : singles) {
        f->actions.clear();
        const int before = f->sampleCount();
        (model.*action)(quon); // the single actions do not spare the program itself
        (model.*action)(gone);
        // The action for pid 99 reaches no engine, because no running application matches it.
        EXPECT_EQ(f->actions, std::vector<std::string>{std::string(verb) + " 20"});
        // Both calls ask for a refresh, even the one that found nothing, and the two are not
        // merged. Waiting for both also keeps a late one out of the next verb's count.
        ASSERT_TRUE(waitUntil([&] { return f->sampleCount() == before + 2; }, 2000)) << verb;
    }

    f->actions.clear();
    int before = f->sampleCount();
    // The model still shows three rows while the platform lists two. hideAll() must look each row
    // up again, so 30 drops out, and 20 is spared as the program itself.
    f->apps.pop_back(); // Visor quit meanwhile
    model.hideAll();
    EXPECT_EQ(f->actions, std::vector<std::string>{"hide 10"});
    ASSERT_TRUE(waitUntil([&] { return f->sampleCount() == before + 1; }, 2000));
    // Gives a second refresh time to appear: hideAll() asks for one in total, not one per
    // application.
    spin(100);
    EXPECT_EQ(f->sampleCount(), before + 1);
    EXPECT_EQ(pids(model.apps()), (std::vector<int32_t>{10, 20}));

    // Minimising refreshes nothing, and needs the permission.
    f->apps.push_back(running(30, "Visor", "/v"));
    // The model's rows are still 10 and 20, yet 30 is found because a single action searches the
    // platform's current list. minimizeAll() goes through the shown rows instead, so it reaches 10
    // and leaves 30 alone.
    model.minimize(visor);
    model.minimize(editor);
    model.minimizeAll();
    f->trusted = false;
    model.minimize(visor);
    model.minimizeAll();
    EXPECT_EQ(f->actions, (std::vector<std::string>{"hide 10", "minimize 30", "minimize 10", "minimize 10"}));
    before = f->sampleCount();
    // Five times the quick refresh delay of 30 ms, so a refresh asked for by minimising would have
    // started by now.
    spin(150);
    EXPECT_EQ(f->sampleCount(), before);
}

TEST(ActivityModel, SamplesNeverOverlap) {
    auto f = std::make_shared<Fake>();
    f->apps = {running(10, "Editor", "/a")};
    f->gate = std::make_shared<Gate>();
    // With a delay of 1 ms the quick refreshes fall due while the gate still holds the first
    // sample.
    ActivityModel model(engines(f, 10000, 1));
    model.start();
    ASSERT_TRUE(waitUntil([&] { return f->sampleCount() == 1; }));
    // Three quick refreshes arrive while the first sample is held.
    const AppUsage editor{10, "Editor", std::nullopt, 0, 0, false, false};
    model.activate(editor);
    model.hide(editor);
    model.unhide(editor);
    spin(100);
    EXPECT_EQ(f->sampleCount(), 1);
    f->gate->open();
    // The waiting refreshes are queued, not dropped or merged: the held sample plus one for each
    // of the three actions makes 4.
    ASSERT_TRUE(waitUntil([&] { return f->sampleCount() == 4; }));
    spin(50);
    EXPECT_EQ(f->mostAtOnce, 1);
    EXPECT_EQ(model.apps().size(), 1u);
}

// A global, because Qt's message handler is a plain function pointer and cannot capture anything.
std::vector<std::string> logged;
void keepLog(QtMsgType, const QMessageLogContext&, const QString& message) {
    logged.push_back(message.toStdString());
}

TEST(ActivityModel, LaunchAtLoginShowsWhatTheSystemHolds) {
    auto f = std::make_shared<Fake>();
    ActivityModel model(engines(f));
    QSignalSpy changed(&model, &ActivityModel::launchAtLoginChanged);
    f->loginRefusal = "No se pudo escribir /x: Permission denied";
    // Installed around this one call and put back at once, so messages from elsewhere do not end
    // up in the exact comparison below.
    const auto previous = qInstallMessageHandler(keepLog);
    model.setLaunchAtLogin(true);
    qInstallMessageHandler(previous);
    EXPECT_EQ(logged,
              std::vector<std::string>{"Quon: launch at login No se pudo escribir /x: Permission denied"});
    EXPECT_FALSE(model.launchAtLogin());
    EXPECT_EQ(changed.count(), 0);

    f->loginRefusal.clear();
    model.setLaunchAtLogin(true);
    EXPECT_TRUE(model.launchAtLogin());
    // The state is already on, so this repeat must not notify; the count stays at 1.
    model.setLaunchAtLogin(true);
    EXPECT_EQ(changed.count(), 1);
    model.setLaunchAtLogin(false);
    EXPECT_FALSE(model.launchAtLogin());
    EXPECT_EQ(changed.count(), 2);
}

// The real platform: our own window client in an application bundle, under Xvfb with openbox.
TEST(ActivityModel, RunsAgainstTheRealPlatform) {
    VirtualDisplay display;
    if (!display.ready()) GTEST_SKIP() << display.problem();
    ::setenv("DISPLAY", display.name().c_str(), 1); // before the program's own connection is made
    TempTree tree;
    // The path has the shape of an application bundle, from which the model should derive both the
    // name "Editor" and the bundle URL.
    const std::string editor = tree.program("Editor.app/Contents/MacOS/editor", QUON_TEST_WINDOWS);
    Spawned client(editor, {"class=Editor"}, {display.variable()});

    ActivityModel::Engines real;
    real.refreshIntervalMs = 50;
    real.bumpDelayMs = 10;
    // Replaced so that the result does not depend on the login items of the machine running the
    // test.
    real.launchAtLogin = [] { return false; };
    ActivityModel model(real);
    model.start();
    // Searches again on each call, since every refresh may replace the rows. Comparing the result
    // with model.apps().end() relies on apps() returning a reference to the same list each time.
    const auto listed = [&] {
        const auto& apps = model.apps();
        return std::find_if(apps.begin(), apps.end(),
                            [&](const AppUsage& a) { return a.pid == client.pid(); });
    };
    // Memory above zero shows that a real sample arrived, not just the list. The end check must
    // come first, as it guards the dereference.
    ASSERT_TRUE(waitUntil([&] { return listed() != model.apps().end() && listed()->memory > 0; }, 5000));
    EXPECT_EQ(listed()->name, "Editor");
    EXPECT_EQ(listed()->bundleURL, tree.path("Editor.app"));
    EXPECT_GT(model.memoryUsed(), 0);
    EXPECT_TRUE(ActivityModel::ensureAccessibility());

    // Minimising asks for no quick refresh, so the regular 50 ms loop has to notice that the
    // windows are gone and report the application as hidden.
    model.minimizeAll();
    EXPECT_TRUE(waitUntil([&] { return listed() != model.apps().end() && listed()->isHidden; }));
    model.forceQuit(*listed());
    EXPECT_TRUE(client.ended(5000));
    EXPECT_TRUE(waitUntil([&] { return listed() == model.apps().end(); }));
}

} // namespace
