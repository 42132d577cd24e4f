// The performance model against a fake system: reads, switches, removals, maintenance outcomes, the
// background list and privacy resets, and which operations refuse to run twice at once.
#include "App/Models/PerformanceModel.h"
#include "support/PerformanceFakes.h"
#include "support/QtWait.h"
#include "support/TempTree.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using Calls = std::vector<std::string>;

// A model wired to a fake system that the test steers: its fields set what reads and operations
// return, hold() and release() stop and free a named call, and its call list records what ran.
struct Fixture {
    std::shared_ptr<FakeSystem> system = std::make_shared<FakeSystem>();
    std::unique_ptr<PerformanceModel> model;
    // The fake is passed to its own engines() as a shared pointer, so the callbacks can share
    // ownership of it.
    Fixture() { model = std::make_unique<PerformanceModel>(system->engines(system)); }
    void load() {
        model->load();
        // A fatal assertion returns from load() alone, so after a timeout the calling test carries
        // on and fails again on its own checks.
        ASSERT_TRUE(waitUntil([&] { return !model->isLoading(); }));
    }
};

// The command carries the id, so the recorded call shows which task ran.
MaintenanceTask task(const std::string& id, bool admin = false) {
    MaintenanceTask t;
    t.id = id;
    t.needsAdmin = admin;
    t.command = "echo " + id;
    return t;
}

std::vector<std::string> clientIDs(const std::vector<PrivacyClient>& clients) {
    std::vector<std::string> out;
    for (const auto& c : clients)
        out.push_back(c.client);
    return out;
}

} // namespace

TEST(PerformanceModel, LoadReadsOnceInOrderAndAppliesEverythingTogether) {
    Fixture f;
    f.system->items = {launchItem("/a.plist", "a"), launchItem("/b.plist", "b", false, false)};
    f.system->privacy = {privacyClient("com.x", {{"kTCCServiceCamera", true}}, "/")};
    f.system->snapshots = 0;
    // Stops the first read midway, so the second load() is certain to come while the first is
    // still running.
    f.system->hold("loadItems");
    QSignalSpy items(f.model.get(), &PerformanceModel::itemsChanged);
    f.model->load();
    f.model->load(); // a second quick call reads nothing
    EXPECT_TRUE(f.model->isLoading());
    f.system->release("loadItems");
    ASSERT_TRUE(waitUntil([&] { return !f.model->isLoading(); }));
    // Three reads for two calls, in a fixed order.
    EXPECT_EQ(f.system->callList(), (Calls{"loadItems", "snapshotCount", "loadPrivacy"}));
    EXPECT_EQ(f.model->items(), f.system->items);
    ASSERT_TRUE(f.model->snapshotCount().has_value()); // present, also when there are none
    EXPECT_EQ(*f.model->snapshotCount(), 0);
    EXPECT_EQ(clientIDs(f.model->privacy()), Calls{"com.x"});
    // The items arrive in a single change, applied once the reads are done.
    EXPECT_EQ(items.count(), 1);
    EXPECT_EQ(f.model->backgroundLoaded(), std::nullopt); // the background list is read only on request
}

TEST(PerformanceModel, ToggleChangesTheEntryByPathOnlyOnSuccess) {
    Fixture f;
    f.system->items = {launchItem("/a.plist", "a", true, true), launchItem("/b.plist", "b", false, false)};
    f.load();

    f.model->toggle(f.model->items()[1], true);
    ASSERT_TRUE(waitUntil([&] { return f.model->items()[1].isEnabled; }));
    // Both entries of b were false before; a successful switch changes the loaded state along with
    // the enabled one.
    EXPECT_TRUE(f.model->items()[1].isLoaded);

    f.system->switchOK = false;
    f.model->toggle(f.model->items()[0], false);
    // A failed switch leaves no trace in the model, so the test waits for the recorded call and
    // then spins to let the result arrive.
    ASSERT_TRUE(waitUntil([&] { return f.system->count("setEnabled:a=off") == 1; }));
    spin(30);
    EXPECT_TRUE(f.model->items()[0].isEnabled); // the switch keeps showing the old state

    // An item a new read dropped meanwhile: the late success changes nothing.
    f.system->switchOK = true;
    f.system->hold("setEnabled");
    // A copy, because the reload below replaces the list this entry lives in.
    const LaunchItem a = f.model->items()[0];
    f.model->toggle(a, false);
    f.model->toggle(a, false); // the same switch while it runs: ignored
    f.system->items = {launchItem("/c.plist", "c", true, true)};
    // Runs to its end while the switch is still held, so the list holds just c when the success
    // for a comes back.
    f.load();
    // Created after the reload, so the change that the reload itself signals is not counted.
    QSignalSpy items(f.model.get(), &PerformanceModel::itemsChanged);
    f.system->release("setEnabled");
    // One failed switch earlier and one held here. Had the repeated toggle been let through, the
    // count would go to 3.
    ASSERT_TRUE(waitUntil([&] { return f.system->count("setEnabled:a=off") == 2; }));
    spin(30);
    EXPECT_EQ(items.count(), 0);
    EXPECT_EQ(f.model->items(), f.system->items);
}

TEST(PerformanceModel, RemoveDropsEveryEntryOfThePathOnSuccessAndRunsOnceAtATime) {
    Fixture f;
    f.system->items = {launchItem("/a.plist", "a"), launchItem("/b.plist", "b"), launchItem("/c.plist", "c")};
    f.load();
    QSignalSpy haptics(f.model.get(), &PerformanceModel::haptic);

    f.system->removeOK = false;
    f.model->remove(f.model->items()[1]);
    ASSERT_TRUE(waitUntil([&] { return f.system->count("removeItem") == 1; }));
    spin(30);
    EXPECT_EQ(f.model->items().size(), 3u);

    f.system->removeOK = true;
    f.system->hold("removeItem");
    // Copied, so that both calls name the same item whatever happens to the list.
    const LaunchItem b = f.model->items()[1];
    f.model->remove(b);
    f.model->remove(b); // a second "Eliminar" from the menu while the first runs
    f.system->release("removeItem");
    ASSERT_TRUE(waitUntil([&] { return f.model->items().size() == 2; }));
    spin(30);
    // The failed removal and the held one; the repeated call adds none.
    EXPECT_EQ(f.system->count("removeItem"), 2u);
    EXPECT_EQ(f.model->items()[0].label, "a");
    EXPECT_EQ(f.model->items()[1].label, "c");
    EXPECT_EQ(haptics.count(), 0);
}

TEST(PerformanceModel, MaintenanceOutcomes) {
    // `adminOK` matters only when `admin` is set, and `shell` only when it is not. `expected`
    // pairs the success flag with the text shown.
    struct Case {
        std::string id;
        bool admin;
        bool adminOK;
        ShellResult shell;
        PerformanceModel::Outcome expected;
    };
    // On failure the text is the last non-empty line of the output, split at "\n" alone:
    // "a\n\nb\n" gives "b", "a\r\n" keeps its "\r", and a line of two blanks counts. With no such
    // line it is "Error". The long row puts 4 MiB of x before "end", so a very large output must
    // still give just its last line.
    const Case cases[] = {
        {"dock", false, true, {0, "whatever\n"}, {true, "Hecho"}},
        {"verify", false, true, {0, ""}, {true, "Sin errores"}},
        {"fonts", false, true, {1, "a\n\nb\n"}, {false, "b"}},
        {"fonts", false, true, {1, "a\n  \n"}, {false, "  "}}, // blanks count as a line
        {"fonts", false, true, {1, "a\r\n"}, {false, "a\r"}},
        {"fonts", false, true, {1, "\n\n"}, {false, "Error"}},
        {"fonts", false, true, {1, "\nonly"}, {false, "only"}},
        {"fonts", false, true, {1, std::string(4 << 20, 'x') + "\nend\n\n\n"}, {false, "end"}},
        {"fonts", false, true, {-1, ""}, {false, "Error"}}, // cannot start, or timed out
        {"verify", false, true, {2, "disk bad"}, {false, "disk bad"}},
        {"purge", true, true, {}, {true, "Hecho"}},
        {"purge", true, false, {}, {false, "Cancelado"}}, // prompt cancelled or command failed
    };
    // A new fixture each time, since "fonts" and other ids repeat and an old outcome would end the
    // wait too early.
    for (const auto& c : cases) {
        Fixture f;
        f.system->adminOK = c.adminOK;
        f.system->shellResult = c.shell;
        QSignalSpy haptics(f.model.get(), &PerformanceModel::haptic);
        f.model->run(task(c.id, c.admin));
        ASSERT_TRUE(waitUntil([&] { return f.model->outcomes().contains(c.id); })) << c.id;
        EXPECT_EQ(f.model->outcomes().at(c.id), c.expected) << c.id << " " << c.shell.output;
        EXPECT_TRUE(f.model->running().empty());
        EXPECT_EQ(haptics.count(), 1) << c.id; // whatever the outcome
        const auto calls = f.system->callList();
        ASSERT_EQ(calls.size(), 1u);
        // An admin task hands over its bare command, while the others go through /bin/sh -c. With
        // the size check above, this also proves that a task uses one route and not both.
        EXPECT_EQ(calls[0], c.admin ? "admin:echo " + c.id : "shell:/bin/sh -c echo " + c.id + " @600");
    }
}

TEST(PerformanceModel, ARunningTaskHasNoOutcomeOthersRunBesideIt) {
    Fixture f;
    // Leaves a finished outcome behind, so the second run has something to clear.
    f.model->run(task("dock"));
    ASSERT_TRUE(waitUntil([&] { return f.model->outcomes().contains("dock"); }));

    f.system->hold("shell");
    QSignalSpy outcomes(f.model.get(), &PerformanceModel::outcomesChanged);
    f.model->run(task("dock"));
    EXPECT_TRUE(f.model->running().contains("dock"));
    EXPECT_FALSE(f.model->outcomes().contains("dock")); // the old one is gone while it runs
    // The one signal is the removal of the old outcome, sent before run() returns.
    EXPECT_EQ(outcomes.count(), 1);
    f.model->run(task("dock"));        // a second press or shortcut while it runs: ignored
    f.model->run(task("purge", true)); // another task runs beside it
    // Only "shell" is held and purge takes the admin route, so it can finish while dock waits.
    ASSERT_TRUE(waitUntil([&] { return f.model->outcomes().contains("purge"); }));
    EXPECT_EQ(f.model->running(), (std::set<std::string>{"dock"}));
    f.system->release("shell");
    ASSERT_TRUE(waitUntil([&] { return f.model->running().empty(); }));
    ASSERT_TRUE(waitUntil([&] { return f.model->outcomes().contains("dock"); }));
    // The first run and the held one; the press in between started nothing.
    EXPECT_EQ(f.system->count("shell"), 2u);
}

TEST(PerformanceModel, SnapshotsStoresTheOutcomeFirstThenTheNewCount) {
    Fixture f;
    f.system->snapshots = 4;
    f.load();
    f.system->snapshots = 1;
    // Set after the load, which reads the count as well and would otherwise hang.
    f.system->hold("snapshotCount");
    QSignalSpy haptics(f.model.get(), &PerformanceModel::haptic);
    f.model->run(task("snapshots", true));
    ASSERT_TRUE(waitUntil([&] { return f.model->outcomes().contains("snapshots"); }));
    // The outcome is already visible while the new count is still being read, so the old 4 stays
    // until that read returns.
    EXPECT_EQ(f.model->snapshotCount(), 4);
    // For this task the haptic waits for the new count and does not come with the outcome.
    EXPECT_EQ(haptics.count(), 0);
    f.system->release("snapshotCount");
    ASSERT_TRUE(waitUntil([&] { return f.model->snapshotCount() == 1; }));
    EXPECT_EQ(haptics.count(), 1);
}

TEST(PerformanceModel, BackgroundReadAndReset) {
    TempTree tree;
    // Here.app exists on disk and Gone.app is never created, which leaves entry 2 as the orphan.
    tree.folder("Apps/Here.app");
    Fixture f;
    f.system->background = {backgroundApp("1", "Here", tree.path("Apps/Here.app")),
                            backgroundApp("2", "Gone", tree.path("Apps/Gone.app"), false)};
    f.system->hold("loadBackground");
    f.model->loadBackground();
    // Three states: no value before the first request, false while the first read runs, true once
    // a list is there.
    EXPECT_EQ(f.model->backgroundLoaded(), false);
    f.model->loadBackground(); // a read runs: ignored
    f.system->release("loadBackground");
    ASSERT_TRUE(waitUntil([&] { return f.model->backgroundLoaded() == true; }));
    EXPECT_EQ(f.system->count("loadBackground"), 1u);
    ASSERT_EQ(f.model->orphanedBackground().size(), 1u);
    EXPECT_EQ(f.model->orphanedBackground()[0].id, "2");

    QSignalSpy haptics(f.model.get(), &PerformanceModel::haptic);
    // A failed reset must leave the list and the pending flag as they were and play nothing.
    f.system->backgroundResetOK = false;
    f.model->resetBackground();
    EXPECT_TRUE(f.model->resettingBackground());
    ASSERT_TRUE(waitUntil([&] { return !f.model->resettingBackground(); }));
    EXPECT_EQ(f.model->backgroundApps().size(), 2u);
    EXPECT_FALSE(f.model->backgroundResetPending());
    EXPECT_EQ(haptics.count(), 0);

    f.system->backgroundResetOK = true;
    f.system->hold("resetBackground");
    f.model->resetBackground();
    f.model->resetBackground(); // the alert confirmed twice: one clear
    f.system->release("resetBackground");
    ASSERT_TRUE(waitUntil([&] { return !f.model->resettingBackground(); }));
    // The failed attempt and one successful clear.
    EXPECT_EQ(f.system->count("resetBackground"), 2u);
    EXPECT_TRUE(f.model->backgroundApps().empty());
    EXPECT_TRUE(f.model->backgroundResetPending());
    // The list is empty because it was cleared, not because it is unread, so it still counts as
    // loaded.
    EXPECT_EQ(f.model->backgroundLoaded(), true);
    EXPECT_EQ(haptics.count(), 1);

    f.model->loadBackground(); // read again: filled, and the clear stays pending
    ASSERT_TRUE(waitUntil([&] { return f.model->backgroundApps().size() == 2; }));
    EXPECT_TRUE(f.model->backgroundResetPending());
}

TEST(PerformanceModel, ResetPrivacyRemovesTheResetGrantsAndEmptyClients) {
    Fixture f;
    f.system->privacy = {
        privacyClient("com.a", {{"kTCCServiceCamera", true}, {"kTCCServiceMicrophone", false}}, "/"),
        privacyClient("com.b", {{"kTCCServiceCamera", true}, {"kTCCServiceAddressBook", true}}, "/")};
    f.load();
    QSignalSpy haptics(f.model.get(), &PerformanceModel::haptic);

    // Resets one of the client's two services. The other grant keeps the client in the list.
    const PrivacyService mic = PrivacyService::named("kTCCServiceMicrophone");
    f.model->resetPrivacy(f.model->privacy()[0], std::vector<PrivacyService>{mic});
    ASSERT_TRUE(waitUntil([&] { return f.model->privacy()[0].grants.size() == 1; }));
    EXPECT_EQ(f.model->privacy()[0].grants[0].service.key, "kTCCServiceCamera");
    EXPECT_EQ(haptics.count(), 1);

    // Without a list of services all of the client's grants are reset. None is left, so com.b
    // disappears as a whole.
    f.model->resetPrivacy(f.model->privacy()[1]); // every service, in grant order
    ASSERT_TRUE(waitUntil([&] { return f.model->privacy().size() == 1; }));
    EXPECT_EQ(f.system->callList().back(), "resetPrivacy:com.b kTCCServiceCamera kTCCServiceAddressBook");
    EXPECT_EQ(haptics.count(), 2);

    f.system->privacyResetOK["com.a"] = false;
    f.model->resetPrivacy(f.model->privacy()[0]);
    // The call itself is awaited, because a refused reset changes nothing the test could watch.
    ASSERT_TRUE(waitUntil([&] { return f.system->count("resetPrivacy") == 3; }));
    spin(30);
    EXPECT_EQ(clientIDs(f.model->privacy()), Calls{"com.a"});
    EXPECT_EQ(haptics.count(), 2);

    // The same client twice from the menu while its reset runs: one reset.
    f.system->privacyResetOK["com.a"] = true;
    f.system->hold("resetPrivacy");
    const PrivacyClient a = f.model->privacy()[0];
    f.model->resetPrivacy(a);
    f.model->resetPrivacy(a);
    f.system->release("resetPrivacy");
    ASSERT_TRUE(waitUntil([&] { return f.model->privacy().empty(); }));
    spin(30);
    // Three resets before this block and one here.
    EXPECT_EQ(f.system->count("resetPrivacy"), 4u);
}

TEST(PerformanceModel, ResetOrphanPrivacy) {
    TempTree tree;
    // Gives one path client a file that exists; bin/missing is left out on purpose.
    tree.write("bin/tool", "x");
    Fixture f;
    f.system->privacy = {
        privacyClient("com.gone", {{"kTCCServiceCamera", true}}),                // orphan, resettable
        privacyClient("com.here", {{"kTCCServiceCamera", true}}, "/"),           // has its app
        privacyClient(tree.path("bin/missing"), {{"kTCCServiceCamera", false}}), // orphan path: never reset
        privacyClient(tree.path("bin/tool"), {{"kTCCServiceCamera", true}}),
        privacyClient("com.gone2", {{"kTCCServiceMicrophone", true}, {"kTCCServiceCamera", false}})};
    f.load();
    QSignalSpy haptics(f.model.get(), &PerformanceModel::haptic);

    // The first orphan fails, which must not stop the loop from going on to com.gone2.
    f.system->privacyResetOK["com.gone"] = false;
    f.system->hold("resetPrivacy");
    f.model->resetOrphanPrivacy();
    EXPECT_TRUE(f.model->resettingPrivacy());
    f.model->resetOrphanPrivacy(); // "Quitar todas" again while it runs: ignored
    f.system->release("resetPrivacy");
    ASSERT_TRUE(waitUntil([&] { return !f.model->resettingPrivacy(); }));
    EXPECT_EQ(f.system->callList().size(), 5u); // three reads, two resets
    // Index 4 follows the three reads and com.gone. Both services are named, also the camera grant
    // that is stored as false.
    EXPECT_EQ(f.system->callList()[4], "resetPrivacy:com.gone2 kTCCServiceMicrophone kTCCServiceCamera");
    // Just the client whose reset succeeded is gone. The failed orphan stays, and so do the path
    // clients.
    EXPECT_EQ(clientIDs(f.model->privacy()),
              (Calls{"com.gone", "com.here", tree.path("bin/missing"), tree.path("bin/tool")}));
    EXPECT_EQ(haptics.count(), 1);

    // Every reset fails: the flag goes up and down, nothing changes, the haptic plays.
    QSignalSpy flag(f.model.get(), &PerformanceModel::resettingPrivacyChanged);
    f.model->resetOrphanPrivacy();
    // Counts the signals, since the flag reads false both before and after: one signal for going
    // up, one for coming down.
    ASSERT_TRUE(waitUntil([&] { return flag.count() == 2; }));
    EXPECT_EQ(f.model->privacy().size(), 4u);
    EXPECT_EQ(haptics.count(), 2);

    // No orphan that can be reset: no flag, no haptic.
    Fixture none;
    // One client has its app and the other is a missing path, so there is nothing to reset even
    // though the second is an orphan.
    none.system->privacy = {privacyClient("com.here", {{"kTCCServiceCamera", true}}, "/"),
                            privacyClient(tree.path("bin/missing"), {{"kTCCServiceCamera", true}})};
    none.load();
    QSignalSpy noneFlag(none.model.get(), &PerformanceModel::resettingPrivacyChanged);
    QSignalSpy noneHaptics(none.model.get(), &PerformanceModel::haptic);
    none.model->resetOrphanPrivacy();
    spin(30);
    EXPECT_EQ(noneFlag.count(), 0);
    EXPECT_EQ(noneHaptics.count(), 0);
    EXPECT_EQ(none.system->count("resetPrivacy"), 0u);
}

TEST(PerformanceModel, AMaintenanceCommandLeavesTheMainThreadFree) {
    Fixture f;
    // Both routes are blocked, so the shell task and the admin task each occupy a worker.
    f.system->hold("shell");
    f.system->hold("admin");
    f.model->run(task("dock"));
    f.model->run(task("purge", true));
    // While both wait on their workers, every other operation still runs and finishes.
    f.system->items = {launchItem("/a.plist", "a")};
    // load() has to spin the event loop to finish, which it could not do if a held command were
    // blocking the main thread.
    f.load();
    EXPECT_EQ(f.model->items().size(), 1u);
    f.model->loadBackground();
    ASSERT_TRUE(waitUntil([&] { return f.model->backgroundLoaded() == true; }));
    // Proves that the reads above finished while both commands were still waiting, not after them.
    EXPECT_EQ(f.model->running().size(), 2u);
    f.system->release("shell");
    f.system->release("admin");
    ASSERT_TRUE(waitUntil([&] { return f.model->running().empty(); }));
}
