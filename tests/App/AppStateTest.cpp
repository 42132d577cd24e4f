// The root state: panes, launch, refreshing the figures, reports and their toasts, the cross-pane helpers.
#include "App/Models/AppState.h"
#include "App/Models/Services.h"
#include "support/CleanFakes.h"
#include "support/QtWait.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <set>

namespace {

// Fake volume and probe; every test runs without real scanners.
struct Fakes {
    // The engines share these values through the pointers, so a test can change or read them after
    // the services have been handed to an AppState.
    std::shared_ptr<std::atomic<int>> diskReads = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<bool> access = std::make_shared<bool>(true);
    std::shared_ptr<int> runningLists = std::make_shared<int>(0);
    AppStateServices services;

    // Replaces the engines that would touch the machine: no cleanup categories, no installed
    // applications, one running application and fixed memory figures. Tests adjust services
    // further before they construct the state.
    explicit Fakes(bool initialAccess = true, int toastMilliseconds = 4000) {
        *access = initialAccess;
        // Each read returns one byte more than the last, 100, then 101, then 102, so the available
        // figure tells how often the disk was read.
        services.disk = [reads = diskReads] { return DiskInfo{1000, 100 + (*reads)++}; };
        services.refreshAccess = [access = access] { return *access; };
        services.toastMilliseconds = toastMilliseconds;
        services.clean.categories = {};
        services.apps.load = [] { return std::vector<InstalledApp>{}; };
        // Counts its calls, which lets a test see that a refresh has begun before any sample has
        // answered.
        services.activity.list = [lists = runningLists] {
            ++*lists;
            RunningApp editor;
            editor.pid = 4242;
            editor.name = "Editor";
            return std::vector<RunningApp>{editor};
        };
        services.activity.sample = [](const std::vector<SampledApp>&) { return Usages{}; };
        services.activity.systemMemory = [] { return ProcessTable::Memory{1, 2}; };
        services.activity.launchAtLogin = [] { return false; };
    }
};

} // namespace

TEST(Pane, CasesInSidebarOrderWithTheirTexts) {
    struct Row {
        Pane pane;
        const char* raw;
        const char* title;
        const char* symbol;
    };
    const Row rows[] = {
        {Pane::home, "home", "Resumen", "sparkles"},
        {Pane::map, "map", "Mapa", "circle.hexagongrid.fill"},
        {Pane::clean, "clean", "Limpieza", "bubbles.and.sparkles.fill"},
        {Pane::apps, "apps", "Apps", "square.stack.3d.up.fill"},
        {Pane::activity, "activity", "Actividad", "gauge.with.dots.needle.67percent"},
        {Pane::performance, "performance", "Rendimiento", "speedometer"},
    };
    // The index ties each row to its place in allPanes, so reordering the panes fails here even if
    // their texts are right.
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        EXPECT_EQ(allPanes[i], row.pane);
        EXPECT_EQ(rawValue(row.pane), QString::fromUtf8(row.raw));
        EXPECT_EQ(title(row.pane), QString::fromUtf8(row.title));
        EXPECT_EQ(symbol(row.pane), QString::fromUtf8(row.symbol));
        // The raw value must lead back to the same pane, so the two conversions have to change
        // together.
        EXPECT_EQ(pane(QString::fromUtf8(row.raw)), row.pane);
    }
    // The lookup is exact: an empty text, another case, a title in place of the raw value and a
    // trailing space each give no pane.
    for (const char* other : {"", "Home", "resumen", "home "})
        EXPECT_EQ(pane(QString::fromUtf8(other)), std::nullopt);
}

TEST(AppState, LaunchShowsTheSheetExactlyWhenAccessIsMissing) {
    for (bool access : {true, false}) {
        Fakes fakes(access);
        AppState state(fakes.services);
        EXPECT_EQ(state.hasFullDiskAccess(), access);
        EXPECT_EQ(state.showPermissions(), !access);
        EXPECT_EQ(state.section(), Pane::home);
        // 100 is the first figure the fake hands out, so launching reads the disk once.
        EXPECT_EQ(state.disk(), (DiskInfo{1000, 100}));
        EXPECT_FALSE(state.toast());
        EXPECT_EQ(state.totalFreedThisSession(), 0);
        ASSERT_TRUE(state.map() && state.clean() && state.apps());
        // Each model points back to the state that made it, not to a copy.
        EXPECT_EQ(state.map()->app(), &state);
        EXPECT_EQ(state.clean()->app(), &state);
        EXPECT_EQ(state.apps()->app(), &state);
    }
}

TEST(AppState, MakesTheActivityModelAndStartsItsRefreshes) {
    Fakes fakes;
    AppState state(fakes.services);
    ASSERT_TRUE(state.activity());
    EXPECT_EQ(*fakes.runningLists, 1); // the first refresh began while the state was made
    // The row arrives later, through the event loop, once the sample has answered.
    EXPECT_TRUE(waitUntil([&] { return state.activity()->apps().size() == 1; }));
}

TEST(AppState, RefreshClosesTheSheetOnlyWhenAccessIsNewlyGranted) {
    // One row per combination worth telling apart: access and sheet before, access found by the
    // refresh, and the sheet expected afterwards.
    struct Case {
        bool accessBefore, sheetShown, accessNow;
        bool sheetAfter;
    };
    const Case cases[] = {
        {false, true, true, false},  // granted while the sheet is shown: it closes
        {false, false, true, false}, // granted with the sheet closed: only the flag changes
        {true, false, false, false}, // lost: the sheet never opens again
        {false, true, false, true},  // still missing: the sheet stays
    };
    for (const auto& c : cases) {
        Fakes fakes(c.accessBefore);
        AppState state(fakes.services);
        // Launch opens the sheet whenever access is missing, so the second case, missing access
        // with a closed sheet, has to be set up by hand.
        state.setShowPermissions(c.sheetShown);
        // The spies are made after the setup, so they count what refreshDisk() causes and nothing
        // from launch or the line above.
        QSignalSpy disk(&state, &AppState::diskChanged);
        QSignalSpy access(&state, &AppState::hasFullDiskAccessChanged);
        *fakes.access = c.accessNow;
        state.refreshDisk();
        EXPECT_EQ(state.showPermissions(), c.sheetAfter);
        EXPECT_EQ(state.hasFullDiskAccess(), c.accessNow);
        // The flag notifies when its value changes; in the fourth case access is still missing and
        // the count stays at 0.
        EXPECT_EQ(access.count(), c.accessBefore != c.accessNow ? 1 : 0);
        EXPECT_EQ(disk.count(), 1);
        // Launch read 100, so 101 shows exactly one further read.
        EXPECT_EQ(state.disk().available, 101);
    }
}

TEST(AppState, DiskNotifiesOnEveryRefreshOtherFieldsOnlyOnChange) {
    Fakes fakes;
    // With constant figures a comparison of old and new would stay silent, so two notifications
    // prove that each refresh notifies regardless of the values.
    fakes.services.disk = [] { return DiskInfo{1000, 100}; }; // the same figures every time
    AppState state(fakes.services);
    QSignalSpy disk(&state, &AppState::diskChanged);
    QSignalSpy section(&state, &AppState::sectionChanged);
    QSignalSpy sheet(&state, &AppState::showPermissionsChanged);
    state.refreshDisk();
    state.refreshDisk();
    // Home and a closed sheet are already the state after a launch with access, so neither setter
    // may notify.
    state.setSection(Pane::home);
    state.setShowPermissions(false);
    EXPECT_EQ(disk.count(), 2);
    EXPECT_EQ(section.count(), 0);
    EXPECT_EQ(sheet.count(), 0);
    state.setSection(Pane::map);
    EXPECT_EQ(section.count(), 1);
}

TEST(AppState, ReportAddsRefreshesAndShowsAToast) {
    Fakes fakes;
    AppState state(fakes.services);
    QSignalSpy total(&state, &AppState::totalFreedThisSessionChanged);
    QSignalSpy toast(&state, &AppState::toastChanged);

    state.report(0, 0); // nothing freed still notifies, refreshes and shows a toast
    EXPECT_EQ(total.count(), 1);
    // The second read of the disk: a report refreshes the figures even when nothing was freed.
    EXPECT_EQ(state.disk().available, 101);
    ASSERT_TRUE(state.toast());
    EXPECT_EQ(state.toast()->freed, 0);
    EXPECT_EQ(state.toast()->failures, 0);
    // The id tells one toast from the next, even if two reports carry equal figures.
    const QUuid first = state.toast()->id;

    state.report(5000, 2);
    EXPECT_EQ(state.totalFreedThisSession(), 5000);
    ASSERT_TRUE(state.toast());
    EXPECT_EQ(state.toast()->freed, 5000);
    EXPECT_EQ(state.toast()->failures, 2);
    EXPECT_NE(state.toast()->id, first);
    // The second report replaces the first toast directly. Clearing it in between would add a
    // third notification.
    EXPECT_EQ(toast.count(), 2);
    EXPECT_EQ(state.disk().available, 102);
}

TEST(AppState, TheToastClearsItsLifetimeAfterTheLatestReport) {
    // Scaled: a 1 s toast and reports 250 ms apart stand for 4 s and 1 s.
    Fakes fakes(true, 1000);
    AppState state(fakes.services);
    // Each timer starts just before its report, so its reading is never less than the age of that
    // toast.
    QElapsedTimer sinceFirst, sinceSecond;
    sinceFirst.start();
    state.report(1, 0);
    spin(250);
    sinceSecond.start();
    state.report(2, 0);
    const QUuid second = state.toast()->id;

    // Past the first toast's 1000 ms, while the second, shown about 250 ms later, is only some 850
    // ms old. A timer left over from the first report would have cleared the second toast by now.
    ASSERT_TRUE(waitUntil([&] { return sinceFirst.elapsed() >= 1100; }));
    // Checks the test's own timing: on a machine slow enough to use up the second toast's time,
    // the next checks would mean nothing.
    ASSERT_LT(sinceSecond.elapsed(), 1000); // the first toast's time is over, the second's is not
    ASSERT_TRUE(state.toast());
    EXPECT_EQ(state.toast()->id, second);
    ASSERT_TRUE(waitUntil([&] { return !state.toast(); }, 3000));
    EXPECT_GE(sinceSecond.elapsed(), 1000);
    // The total is 1 + 2 and outlasts the toasts.
    EXPECT_EQ(state.totalFreedThisSession(), 3);
}

TEST(AppState, AnalyzeScansAndReloadsAppsUnlessTheyAreLoading) {
    Fakes fakes;
    // Holds the loading of applications, so the test decides how long that half of the analysis
    // lasts while the cleanup scan runs freely.
    auto gate = std::make_shared<Gate>();
    auto scans = std::make_shared<std::atomic<int>>(0);
    auto loads = std::make_shared<std::atomic<int>>(0);
    fakes.services.clean.categories = {fakeCategory("a", true, [scans] {
        ++*scans;
        return std::vector<CleanItem>{fileItem("/x/a", 10)};
    })};
    fakes.services.apps.load = [gate, loads] {
        // Counted before the wait, so a load held at the gate is already included.
        ++*loads;
        gate->wait();
        return std::vector<InstalledApp>{{.url = "/Applications/A.app", .name = "A"}};
    };
    fakes.services.apps.measure = [](const std::string&) { return int64_t(7); };
    AppState state(fakes.services);
    QSignalSpy analyzing(&state, &AppState::isAnalyzingChanged);

    state.analyze();
    // Checked without running the event loop: the analysis must be visible as soon as analyze()
    // returns.
    EXPECT_TRUE(state.isAnalyzing());
    EXPECT_TRUE(state.clean()->hasScanned());
    EXPECT_TRUE(state.apps()->isLoading());
    state.analyze(); // apps still loading: only the cleanup scan starts again
    ASSERT_TRUE(waitUntil([&] { return *scans == 2 && state.clean()->loading().empty(); }));
    // The cleanup scan is done but the applications are still held at the gate; either half alone
    // keeps the analysis going.
    EXPECT_TRUE(state.isAnalyzing());
    // The gate stays open from here on, so the load of the later analysis passes straight through.
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return !state.isAnalyzing(); }));
    // The second analyze() found the applications loading and did not start another load.
    EXPECT_EQ(*loads, 1);
    EXPECT_EQ(state.apps()->apps().size(), 1u);

    // Loaded: a new analysis empties the list and reads it afresh.
    ASSERT_TRUE(waitUntil([&] { return state.apps()->sizesLoaded(); }));
    state.analyze();
    // The list is emptied within the call, before the new load has answered, so old rows are not
    // shown as fresh ones.
    EXPECT_TRUE(state.apps()->apps().empty());
    ASSERT_TRUE(waitUntil([&] { return !state.isAnalyzing() && state.apps()->apps().size() == 1; }));
    EXPECT_EQ(*loads, 2);
    EXPECT_GE(analyzing.count(), 2);
}

TEST(AppState, SafeSizeCountsTheDefaultCategoriesWhateverIsSelected) {
    Fakes fakes;
    fakes.services.clean.categories = {
        fakeCategory("safe", true, {fileItem("/x/1", 10), fileItem("/x/2", 20)}),
        fakeCategory("other", false, {fileItem("/x/3", 5)}),
        fakeCategory("safe-empty", true, std::vector<CleanItem>{}),
    };
    AppState state(fakes.services);
    // Nothing has been scanned yet, so the size is 0 although the categories are already known.
    EXPECT_EQ(state.safeSize(), 0);
    const auto safe = state.safeCategories();
    // A default category belongs to the list even when it holds nothing; "other" is left out
    // because its default flag is false.
    ASSERT_EQ(safe.size(), 2u);
    EXPECT_EQ(safe[0].id, "safe");
    EXPECT_EQ(safe[1].id, "safe-empty");

    QSignalSpy safeSize(&state, &AppState::safeSizeChanged);
    state.clean()->scan();
    ASSERT_TRUE(waitUntil([&] { return !state.clean()->isScanning(); }));
    // 10 + 20 from "safe" and 0 from "safe-empty"; the 5 in "other" is not counted.
    EXPECT_EQ(state.safeSize(), 30);
    state.clean()->toggle(fileItem("/x/1", 10)); // the user's ticks do not matter
    EXPECT_EQ(state.safeSize(), 30);
    EXPECT_GE(safeSize.count(), 1);
}

TEST(AppState, RevealAndShowUnusedAppsNavigate) {
    Fakes fakes;
    const auto category = fakeCategory("caches", true, std::vector<CleanItem>{});
    fakes.services.clean.categories = {category};
    AppState state(fakes.services);

    // Opens the category inside the cleanup pane as well as switching to the pane.
    state.reveal(category);
    EXPECT_EQ(state.clean()->path(), std::vector<std::string>{"caches"});
    EXPECT_EQ(state.section(), Pane::clean);

    state.showUnusedApps();
    EXPECT_EQ(state.apps()->sort(), AppsModel::Sort::lastUsed);
    EXPECT_EQ(state.section(), Pane::apps);
    // These spies start after the first call, which did change both the sort and the section.
    QSignalSpy sort(state.apps(), &AppsModel::sortChanged);
    QSignalSpy section(&state, &AppState::sectionChanged);
    state.showUnusedApps(); // already there: nothing changes
    EXPECT_EQ(sort.count(), 0);
    EXPECT_EQ(section.count(), 0);
}

TEST(AppState, AnalyzeKeepsTheSelectionItsRowsAndTicksAcrossTheReload) {
    Fakes fakes;
    auto gate = std::make_shared<Gate>();
    auto loads = std::make_shared<std::atomic<int>>(0);
    fakes.services.apps.load = [gate, loads] {
        // The first load passes and the second is held, so the test can look at the model in the
        // middle of the reload.
        if (++*loads == 2) gate->wait();
        return std::vector<InstalledApp>{{.url = "/Applications/A.app", .name = "A"}};
    };
    fakes.services.apps.measure = [](const std::string&) { return int64_t(7); };
    fakes.services.apps.leftovers = [](const InstalledApp&) {
        return std::vector<CleanItem>{fileItem("/L/Caches/a", 5)};
    };
    AppState state(fakes.services);
    auto* apps = state.apps();
    apps->load();
    ASSERT_TRUE(waitUntil([&] { return apps->sizesLoaded(); }));
    // Selected by its URL, the key by which the reload can recognise the application in the new
    // list.
    apps->select(std::string("/Applications/A.app"));
    ASSERT_TRUE(waitUntil([&] { return !apps->leftoversLoading(); }));
    // Unticks the one leftover, which puts its path into excluded().
    apps->toggle(apps->leftovers()[0]);

    state.analyze();
    EXPECT_TRUE(apps->apps().empty());
    // With the list empty there is no application to show as selected, so nothing is offered for
    // removal until the reload ends.
    EXPECT_FALSE(apps->selected());
    EXPECT_TRUE(apps->removalItems().empty());
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return apps->selected().has_value() && apps->sizesLoaded(); }));
    // The application and its leftover: unticking keeps the row and only takes it out of the size.
    EXPECT_EQ(apps->removalItems().size(), 2u);
    EXPECT_EQ(apps->excluded(), std::set<std::string>{"/L/Caches/a"});
    // The 7 measured for the application; the excluded leftover's 5 would make it 12 if the tick
    // had been lost in the reload.
    EXPECT_EQ(apps->removalSize(), 7);
}
