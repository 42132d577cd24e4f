// The cleaning model against fake scanners, deleter and command runner.
#include "App/Models/CleanModel.h"
#include "App/Models/AppState.h"
#include "App/Models/Services.h"
#include "support/CleanFakes.h"
#include "support/FakeHome.h"
#include "support/QtWait.h"

#include <QSignalSpy>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

namespace {

using Ids = std::set<std::string>;

// Keeps the list order, so comparisons also notice rows that have been moved.
std::vector<std::string> idsOf(const std::vector<CleanItem>& items) {
    std::vector<std::string> ids;
    for (const auto& item : items)
        ids.push_back(item.id);
    return ids;
}

// What the fake deleter and command runner were asked, and what they answer.
struct Calls {
    // The deleter and the command runner take this lock because they run while the test's thread
    // goes on.
    std::mutex mutex;
    int removeCalls = 0;
    // Holds only the latest batch, since each call overwrites it; removeCalls tells how many there
    // were.
    std::vector<DeletionEntry> entries;
    std::vector<std::string> commandBatch;
    Ids refuse;                         // paths the deleter fails on
    std::set<std::string> failCommands; // command names that fail
};

// Builds engines that scan the given categories and record their work in Calls. The closures share
// ownership of it, so it stays valid for as long as the model may call them.
CleanModel::Engines engines(std::vector<CleanCategory> categories, std::shared_ptr<Calls> calls) {
    CleanModel::Engines e;
    e.categories = std::move(categories);
    e.remove = [calls](const std::vector<DeletionEntry>& entries) {
        std::lock_guard lock(calls->mutex);
        ++calls->removeCalls;
        calls->entries = entries;
        DeletionResult result;
        for (const auto& entry : entries) {
            // A refused path is reported as failed and frees nothing, and the remaining entries
            // are still handled.
            if (calls->refuse.contains(entry.url)) {
                result.failed.emplace_back(entry.url, "No se pudo borrar");
            } else {
                result.deleted.push_back(entry.url);
                result.freed += entry.size;
            }
        }
        return result;
    };
    e.runCommands = [calls](const std::vector<CleanItem>& batch) {
        std::lock_guard lock(calls->mutex);
        // Records the whole batch, files included, although only the commands in it are run.
        calls->commandBatch = idsOf(batch);
        CleanCatalog::CommandOutcome outcome;
        for (const auto& item : batch) {
            // File items are skipped because the deleter already counts their bytes; adding them
            // here would count them twice.
            if (!item.isCommand()) continue;
            // Failures are matched by the command's name and not by its id.
            if (calls->failCommands.contains(item.name))
                outcome.failed.push_back(item.name);
            else
                outcome.freed += item.size;
        }
        return outcome;
    };
    return e;
}

// Stands in for the disk figures, the access check and the application list, so an AppState can be
// built around a fake cleaning engine. Each test fills in the clean part itself.
AppStateServices quietServices() {
    AppStateServices s;
    s.disk = [] { return DiskInfo{1000, 500}; };
    s.refreshAccess = [] { return true; };
    s.apps.load = [] { return std::vector<InstalledApp>{}; };
    return s;
}

// The categories are marked as loading before scan() returns, so the wait cannot succeed too
// early. A failed assertion ends only this helper, not the test that called it.
void scanAndWait(CleanModel& model) {
    model.scan();
    ASSERT_TRUE(waitUntil([&] { return !model.isScanning(); }));
}

} // namespace

TEST(CleanModel, BeforeAnyScanEverythingIsEmpty) {
    // The category has an item to offer, but the model knows nothing about it until a scan has
    // run.
    const auto category = fakeCategory("a", true, {fileItem("/x/a", 1)});
    CleanModel model(engines({category}, std::make_shared<Calls>()));
    EXPECT_TRUE(model.items(category).empty());
    EXPECT_EQ(model.size(category), 0);
    EXPECT_EQ(model.totalFound(), 0);
    EXPECT_EQ(model.totalSelected(), 0);
    EXPECT_EQ(model.selectedCount(), 0);
    EXPECT_EQ(model.stateOf(category), CleanModel::CategoryState::none);
    EXPECT_FALSE(model.isScanning());
    EXPECT_FALSE(model.hasScanned());
}

TEST(CleanModel, ResultsAreAppliedAsTheyArriveInAnyOrder) {
    // The scanners share ownership of the gates, which therefore outlive any scanner still waiting
    // on one.
    auto gates = std::make_shared<std::array<Gate, 3>>();
    std::vector<CleanCategory> categories;
    for (int i = 0; i < 3; ++i) {
        const std::string id = "c" + std::to_string(i);
        // The second argument decides whether the results are selected on arrival; here that holds
        // for c0 and c2 but not for c1. The sizes are 10, 20 and 30.
        categories.push_back(fakeCategory(id, i != 1, [gates, i, id] {
            (*gates)[i].wait();
            return std::vector<CleanItem>{fileItem("/x/" + id, 10 * (i + 1))};
        }));
    }
    CleanModel model(engines(categories, std::make_shared<Calls>()));
    model.scan();
    // True from the start of the first scan, not from its end.
    EXPECT_TRUE(model.hasScanned());
    EXPECT_EQ(model.loading(), (Ids{"c0", "c1", "c2"}));

    (*gates)[2].open();
    ASSERT_TRUE(waitUntil([&] { return !model.loading().contains("c2"); }));
    EXPECT_EQ(model.loading(), (Ids{"c0", "c1"}));
    // A category gets its entry only when its own result arrives, so the two still held have none.
    EXPECT_EQ(model.items().size(), 1u);
    EXPECT_EQ(model.selected(), Ids{"/x/c2"});

    (*gates)[1].open(); // not selected by default
    ASSERT_TRUE(waitUntil([&] { return !model.loading().contains("c1"); }));
    EXPECT_EQ(model.selected(), Ids{"/x/c2"});
    EXPECT_TRUE(model.isScanning());

    (*gates)[0].open();
    ASSERT_TRUE(waitUntil([&] { return !model.isScanning(); }));
    EXPECT_EQ(model.selected(), (Ids{"/x/c0", "/x/c2"}));
    // 10 + 20 + 30 were found, and 10 + 30 are selected because c1 was not ticked by default.
    EXPECT_EQ(model.totalFound(), 60);
    EXPECT_EQ(model.totalSelected(), 40);
    EXPECT_EQ(model.selectedCount(), 2);
}

TEST(CleanModel, ARescanKeepsOldListsUntilReplacedAndReselectsTheDefaults) {
    // Atomic because the scanners read it outside the test's thread.
    auto secondRound = std::make_shared<std::atomic<bool>>(false);
    auto gate = std::make_shared<Gate>();
    const auto safe = fakeCategory("safe", true, [secondRound, gate] {
        if (!*secondRound) return std::vector<CleanItem>{fileItem("/s/1", 1), fileItem("/s/2", 2)};
        gate->wait();
        return std::vector<CleanItem>{fileItem("/s/1", 1), fileItem("/s/3", 3)};
    });
    const auto chosen = fakeCategory("chosen", false, [secondRound, gate] {
        if (*secondRound) gate->wait();
        return std::vector<CleanItem>{fileItem("/c/1", 10), fileItem("/c/2", 20)};
    });
    CleanModel model(engines({safe, chosen}, std::make_shared<Calls>()));
    scanAndWait(model);
    // Toggling goes by id, so a freshly built item with the same path works as well as the listed
    // one.
    model.toggle(fileItem("/s/1", 1));  // the user unticks a default item...
    model.toggle(fileItem("/c/1", 10)); // ...and ticks one elsewhere

    *secondRound = true;
    model.scan();
    EXPECT_EQ(idsOf(model.items(safe)), (std::vector<std::string>{"/s/1", "/s/2"})); // still the old list
    EXPECT_EQ(model.selected(), (Ids{"/s/2", "/c/1"}));
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return !model.isScanning(); }));
    EXPECT_EQ(idsOf(model.items(safe)), (std::vector<std::string>{"/s/1", "/s/3"}));
    // "/s/2" is no longer listed: it stays in the set but counts nowhere.
    EXPECT_EQ(model.selected(), (Ids{"/s/1", "/s/2", "/s/3", "/c/1"}));
    // 1 + 3: only items still in the list are summed.
    EXPECT_EQ(model.selectedSize(safe), 4);
    EXPECT_EQ(model.stateOf(chosen), CleanModel::CategoryState::some);
}

TEST(CleanModel, AnOlderScansResultNeverReplacesANewerOnes) {
    auto calls = std::make_shared<std::atomic<int>>(0);
    auto returned = std::make_shared<std::atomic<bool>>(false);
    auto gate = std::make_shared<Gate>();
    const auto category = fakeCategory("c", true, [calls, returned, gate] {
        // fetch_add returns the value before the increment, so only the very first call sees 0 and
        // is held.
        if (calls->fetch_add(1) == 0) { // the first scan comes back last
            gate->wait();
            *returned = true;
            return std::vector<CleanItem>{fileItem("/old", 1)};
        }
        return std::vector<CleanItem>{fileItem("/new", 2)};
    });
    CleanModel model(engines({category}, std::make_shared<Calls>()));
    model.scan();
    // The first scan has to have entered the scanner before the second starts; otherwise the
    // second could be the one that is held.
    ASSERT_TRUE(waitUntil([&] { return calls->load() == 1; }));
    model.scan();
    // Scanning ends with the newer scan's result, even though the older scanner is still blocked.
    ASSERT_TRUE(waitUntil([&] { return !model.isScanning(); }));
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return returned->load(); }));
    // The flag is set just before the scanner returns, so its result still needs some time to
    // reach the model.
    spin(100);
    EXPECT_EQ(idsOf(model.items(category)), std::vector<std::string>{"/new"});
    EXPECT_EQ(model.selected(), Ids{"/new"});
    EXPECT_FALSE(model.isScanning());
}

TEST(CleanModel, ACleanIsRefusedWhileAnotherRuns) {
    auto calls = std::make_shared<Calls>();
    auto gate = std::make_shared<Gate>();
    auto e = engines({fakeCategory("c", true, {fileItem("/x/a", 1), fileItem("/x/b", 2)})}, calls);
    // Copied before the engine is replaced, so the wrapper calls the recording deleter and not
    // itself.
    auto remove = e.remove;
    e.remove = [remove, gate](const std::vector<DeletionEntry>& entries) {
        gate->wait();
        return remove(entries);
    };
    CleanModel model(std::move(e));
    scanAndWait(model);
    model.clean(std::vector<CleanItem>{fileItem("/x/a", 1)});
    // The flag is set before clean() returns, so the two calls below certainly arrive during the
    // first one.
    ASSERT_TRUE(model.isCleaning());
    model.clean(); // a menu or the home pane asking again meanwhile
    model.clean(std::vector<CleanItem>{fileItem("/x/b", 2)});
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return !model.isCleaning(); }));
    spin(100);
    std::lock_guard lock(calls->mutex);
    // The later requests are dropped, not queued: one call to the deleter in all, and "/x/b" is
    // still listed even though two of them included it.
    EXPECT_EQ(calls->removeCalls, 1);
    EXPECT_EQ(idsOf(model.items(model.categories()[0])), std::vector<std::string>{"/x/b"});
}

TEST(CleanModel, AnEmptyResultIsAnEntryWithNothingSelected) {
    const auto empty = fakeCategory("empty", true, std::vector<CleanItem>{});
    CleanModel model(engines({empty}, std::make_shared<Calls>()));
    scanAndWait(model);
    // A scanned category without results has an entry with an empty list, unlike a category that
    // was never scanned. Its state is none and not all, even though no item in it is unticked.
    EXPECT_TRUE(model.items().contains("empty"));
    EXPECT_EQ(model.stateOf(empty), CleanModel::CategoryState::none);
}

TEST(CleanModel, ToggleTable) {
    const auto category = fakeCategory("c", false, {fileItem("/c/1", 1), fileItem("/c/2", 2)});
    const auto empty = fakeCategory("e", false, std::vector<CleanItem>{});
    using S = CleanModel::CategoryState;
    struct Case {
        Ids before;
        S stateBefore;
        Ids after;
    };
    // A partly selected category becomes fully selected; only one that was already complete is
    // cleared.
    const Case cases[] = {
        {{}, S::none, {"/c/1", "/c/2"}},
        {{"/c/2"}, S::some, {"/c/1", "/c/2"}},
        {{"/c/1", "/c/2"}, S::all, {}},
    };
    for (const auto& c : cases) {
        CleanModel model(engines({category, empty}, std::make_shared<Calls>()));
        scanAndWait(model);
        for (const auto& id : c.before)
            model.toggle(fileItem(id, 0));
        // Created after the ticks are set up, so it records only the toggle of the category.
        QSignalSpy haptics(&model, &CleanModel::haptic);
        EXPECT_EQ(model.stateOf(category), c.stateBefore);
        model.toggle(category);
        EXPECT_EQ(model.selected(), c.after);
        ASSERT_EQ(haptics.count(), 1);
        EXPECT_EQ(haptics[0][0].value<Haptic>(), Haptic::tap);
    }
    // An empty category changes nothing but still taps; a single item never taps.
    CleanModel model(engines({category, empty}, std::make_shared<Calls>()));
    scanAndWait(model);
    QSignalSpy haptics(&model, &CleanModel::haptic);
    model.toggle(empty);
    EXPECT_TRUE(model.selected().empty());
    EXPECT_EQ(haptics.count(), 1);
    model.toggle(fileItem("/c/1", 1));
    model.toggle(fileItem("/c/1", 1));
    EXPECT_TRUE(model.selected().empty());
    EXPECT_EQ(haptics.count(), 1);
}

TEST(CleanModel, AMixedCleanDropsWhatWentUnselectsTheBatchAndReports) {
    auto calls = std::make_shared<Calls>();
    // One file and one command fail, so that failures from both engines have to be added together.
    calls->refuse = {"/f/refused"};
    calls->failCommands = {"falla"};
    const auto files = fakeCategory("files", true, {fileItem("/f/ok", 100), fileItem("/f/refused", 50)});
    const auto commands = fakeCategory(
        "commands", true, {commandItem("cmd-ok", "va bien", 1000), commandItem("cmd-bad", "falla", 7)});
    // Selected by default but not part of the batch, so neither its items nor its selection may
    // change.
    const auto other =
        fakeCategory("other", true, {fileItem("/o/kept", 3), commandItem("cmd-other", "otro", 9)});
    auto services = quietServices();
    services.clean = engines({files, commands, other}, calls);
    AppState state(services);
    CleanModel& model = *state.clean();
    scanAndWait(model);
    QSignalSpy haptics(&model, &CleanModel::haptic);

    std::vector<CleanItem> batch = model.items(files);
    for (const auto& item : model.items(commands))
        batch.push_back(item);
    model.clean(batch);
    EXPECT_TRUE(model.isCleaning());
    ASSERT_TRUE(waitUntil([&] { return !model.isCleaning(); }));

    // Only the file items reach the deleter, while the command runner receives the complete batch
    // and picks out its commands.
    EXPECT_EQ(calls->entries, (std::vector<DeletionEntry>{{"/f/ok", 100}, {"/f/refused", 50}}));
    EXPECT_EQ(calls->commandBatch, idsOf(batch));
    // What failed stays listed so that it can be tried again, but it is unticked along with the
    // rest of the batch.
    EXPECT_EQ(idsOf(model.items(files)), std::vector<std::string>{"/f/refused"});
    EXPECT_EQ(idsOf(model.items(commands)), std::vector<std::string>{"cmd-bad"});
    EXPECT_EQ(idsOf(model.items(other)), (std::vector<std::string>{"/o/kept", "cmd-other"}));
    EXPECT_EQ(model.selected(), (Ids{"/o/kept", "cmd-other"})); // outside the batch: still selected
    ASSERT_EQ(haptics.count(), 1);
    EXPECT_EQ(haptics[0][0].value<Haptic>(), Haptic::commit);
    ASSERT_TRUE(state.toast());
    // 100 bytes from the deleted file plus 1,000 from the command that worked. The two failures
    // are the refused file and the command "falla".
    EXPECT_EQ(state.toast()->freed, 1100);
    EXPECT_EQ(state.toast()->failures, 2);
}

TEST(CleanModel, APathListedTwiceLeavesBothCategories) {
    auto calls = std::make_shared<Calls>();
    const auto installers = fakeCategory("installers", true, {fileItem("/d/x.dmg", 40)});
    const auto downloads = fakeCategory("downloads", false, {fileItem("/d/x.dmg", 40), fileItem("/d/y", 1)});
    CleanModel model(engines({installers, downloads}, calls));
    scanAndWait(model);
    // The selection is a set of ids, so ticking the path in one category ticks it in the other,
    // although downloads selects nothing by default.
    EXPECT_EQ(model.selectedSize(downloads), 40); // selected in both at once
    model.clean(model.items(installers));
    ASSERT_TRUE(waitUntil([&] { return !model.isCleaning(); }));
    EXPECT_TRUE(model.items(installers).empty());
    // A deleted path leaves every list that contains it, not just the one it was cleaned from.
    EXPECT_EQ(idsOf(model.items(downloads)), std::vector<std::string>{"/d/y"});
}

TEST(CleanModel, CommandsOnlyCallTheDeleterWithNoEntries) {
    auto calls = std::make_shared<Calls>();
    const auto tools = fakeCategory("tools", true, {commandItem("cmd", "limpiar", 300)});
    auto services = quietServices();
    services.clean = engines({tools}, calls);
    AppState state(services);
    scanAndWait(*state.clean());
    state.clean()->clean();
    ASSERT_TRUE(waitUntil([&] { return state.toast().has_value(); }));
    // The deleter is called even though there is nothing for it to delete, and the freed bytes
    // come from the command alone.
    EXPECT_EQ(calls->removeCalls, 1);
    EXPECT_TRUE(calls->entries.empty());
    EXPECT_EQ(state.toast()->freed, 300);
    EXPECT_EQ(state.toast()->failures, 0);
}

TEST(CleanModel, NothingSelectedDoesNothing) {
    auto calls = std::make_shared<Calls>();
    const auto chosen = fakeCategory("chosen", false, {fileItem("/c/1", 1)});
    auto services = quietServices();
    services.clean = engines({chosen}, calls);
    AppState state(services);
    scanAndWait(*state.clean());
    QSignalSpy cleaning(state.clean(), &CleanModel::isCleaningChanged);
    QSignalSpy haptics(state.clean(), &CleanModel::haptic);
    state.clean()->clean();
    // An explicitly empty batch is treated like an empty selection: the cleaning flag never
    // changes and no engine is called.
    state.clean()->clean(std::vector<CleanItem>{});
    spin(50);
    EXPECT_EQ(calls->removeCalls, 0);
    EXPECT_EQ(cleaning.count(), 0);
    EXPECT_EQ(haptics.count(), 0);
    EXPECT_FALSE(state.toast());
}

TEST(CleanModel, CleaningCategoriesSelectsTheirItemsFirstAndCleansOnlyThem) {
    auto calls = std::make_shared<Calls>();
    const auto safe = fakeCategory("safe", true, {fileItem("/s/1", 1), fileItem("/s/2", 2)});
    const auto chosen = fakeCategory("chosen", false, {fileItem("/c/1", 10)});
    CleanModel model(engines({safe, chosen}, calls));
    scanAndWait(model);
    model.toggle(fileItem("/s/2", 2));  // unticked by the user
    model.toggle(fileItem("/c/1", 10)); // ticked elsewhere
    // Before it returns, this ticks every item of the category, including "/s/2", which the user
    // had unticked. The tick on "/c/1" is kept, but that item does not join the batch.
    model.clean(std::vector<CleanCategory>{safe});
    EXPECT_EQ(model.selected(), (Ids{"/s/1", "/s/2", "/c/1"}));
    ASSERT_TRUE(waitUntil([&] { return !model.isCleaning(); }));
    // The batch follows the order of the category's list and contains nothing from "chosen".
    EXPECT_EQ(calls->entries, (std::vector<DeletionEntry>{{"/s/1", 1}, {"/s/2", 2}}));
    EXPECT_EQ(model.selected(), Ids{"/c/1"});
    EXPECT_EQ(idsOf(model.items(chosen)), std::vector<std::string>{"/c/1"});
}

TEST(CleanModel, WithoutTheRootStateTheListsStillChange) {
    auto calls = std::make_shared<Calls>();
    const auto safe = fakeCategory("safe", true, {fileItem("/s/1", 1)});
    // Built directly, with no AppState to show a toast; the lists, the selection and the haptic
    // work all the same.
    CleanModel model(engines({safe}, calls));
    scanAndWait(model);
    QSignalSpy haptics(&model, &CleanModel::haptic);
    model.clean();
    ASSERT_TRUE(waitUntil([&] { return !model.isCleaning(); }));
    EXPECT_TRUE(model.items(safe).empty());
    EXPECT_TRUE(model.selected().empty());
    EXPECT_EQ(haptics.count(), 1);
}

TEST(CleanModel, EndToEndOnAFixtureHome) {
    SKIP_UNLESS_OWN_PROCESS();
    FakeHome home;
    const std::string cache = home.file("Library/Caches/com.example.editor/blob", 8192);
    const std::string log = home.file("Library/Logs/editor.log", 4096);
    const std::string trashed = home.file(".Trash/old.txt", 4096);
    auto services = quietServices();
    // The real scanners run on the fixture's roots. The deleter and the command runner keep their
    // default engines, so the files are really deleted.
    services.clean.categories = CleanCatalog::make(home.roots());
    AppState state(services);
    CleanModel& model = *state.clean();
    scanAndWait(model);
    // Every category gets an entry after a complete scan, including those that found nothing.
    EXPECT_EQ(model.items().size(), model.categories().size());
    // The cache is listed as its whole folder, so its parent path is expected, while the log and
    // the trashed file are listed themselves. All three are selected without any toggle.
    for (const auto& path : {Path::parent(cache), log, trashed})
        EXPECT_TRUE(model.selected().contains(path)) << path;

    model.clean();
    ASSERT_TRUE(waitUntil([&] { return state.toast().has_value(); }, 20000));
    for (const auto& path : {Path::parent(cache), log, trashed})
        EXPECT_FALSE(TempTree::exists(path)) << path;
    EXPECT_EQ(state.toast()->failures, 0);
    // 8,192 + 4,096 + 4,096 bytes were written; the total may be larger, so this is a lower bound.
    EXPECT_GE(state.toast()->freed, 16384);
    EXPECT_EQ(model.totalSelected(), 0);
}
