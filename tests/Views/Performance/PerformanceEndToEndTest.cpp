// The performance pane over the real engines: fixture launch folders, a fixture privacy database and fake
// tools. Switching, deleting a launch item and removing permissions go from the controls to the tools.
#include "Views/Performance/PerformanceView.h"

#include "App/Models/AppState.h"
#include "App/Models/PerformanceModel.h"
#include "Views/Performance/PrivacyPage.h"
#include "support/FakeState.h"
#include "support/FakeTool.h"
#include "support/QtAlive.h"
#include "support/QtPicture.h"
#include "support/QtWait.h"
#include "support/TccDatabase.h"
#include "support/TempTree.h"

#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using Args = std::vector<std::string>;
// The number goes both into the fake launchctl's script and into the expected argument lists, so
// the checks hold for whichever user runs the test.
const std::string uid = std::to_string(::getuid());

// Both texts go into the XML unescaped, so callers must pass labels and paths without "&" or "<".
std::string launchPlist(const std::string& label, const std::string& program) {
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Label</key><string>" + label +
           "</string><key>Program</key><string>" + program + "</string></dict></plist>";
}

// Quotes a text value for a fixture row, where it stands beside bare numbers. A quote inside the
// text is not doubled, so pass none.
std::string sq(const std::string& text) {
    return "'" + text + "'";
}

// Searches depth first and goes into a submenu before the next sibling. It returns null when
// nothing matches, and the callers trigger the result directly, so the text must match exactly,
// including the "…" character.
QAction* entry(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions()) {
        if (a->text() == text) return a;
        if (a->menu())
            if (QAction* inner = entry(a->menu(), text)) return inner;
    }
    return nullptr;
}

// A failed ASSERT leaves this helper but not the test that called it.
void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

} // namespace

TEST(PerformanceEndToEnd, SwitchDeleteAndRemovePermissionsThroughTheRealEngines) {
    TempTree tree;
    const std::string sync =
        tree.write("home/Library/LaunchAgents/org.sync.plist", launchPlist("org.sync", "/usr/bin/sync-tool"));
    const std::string helper = tree.write("home/Library/LaunchAgents/com.acme.helper.plist",
                                          launchPlist("com.acme.helper", "/opt/acme/helper"));
    const std::string daemon =
        tree.write("Library/LaunchDaemons/com.acme.d.plist", launchPlist("com.acme.d", "/opt/acme/d"));
    // The script chooses its answer by the first two arguments. 'list ' ends in a space because
    // "$1 $2" keeps the space when the second argument is empty. The lists report org.sync as
    // disabled and the other two labels as running.
    const FakeTool launchctl(
        tree.path("bin"), "launchctl", "", 0,
        "case \"$1 $2\" in\n"
        "'print-disabled gui/" +
            uid +
            "') printf '\\t\"org.sync\" => disabled\\n'; exit 0;;\n"
            "'list ') printf 'PID\\tStatus\\tLabel\\n12\\t0\\tcom.acme.helper\\n12\\t0\\tcom.acme.d\\n'; "
            "exit 0;;\n"
            "esac");
    const FakeTool elevator(tree.path("bin"), "pkexec");
    const FakeTool tccutil(tree.path("bin"), "tccutil");
    // Every folder lies inside the temporary tree. Library/LaunchAgents is not created there, so
    // loading also has to cope with a missing folder; the three items come from the other two.
    LaunchItems::Locations where;
    where.userFolder = tree.path("home/Library/LaunchAgents");
    where.agentFolder = tree.path("Library/LaunchAgents");
    where.daemonFolder = tree.path("Library/LaunchDaemons");
    where.launchctl = launchctl.path();
    where.elevator = elevator.path();
    where.registry = std::vector<Naming::InstalledBundle>{};

    const std::string app = tree.folder("Applications/Alpha.app");
    PrivacyGrants::Locations databases;
    // Both rows belong to com.alpha, so they must arrive as one client with two grants, not as two
    // clients.
    databases.databases = {writeTccDatabase(tree.path("tcc/TCC.db"),
                                            {{sq("kTCCServiceCamera"), sq("com.alpha"), "0", "2"},
                                             {sq("kTCCServiceMicrophone"), sq("com.alpha"), "0", "0"}})};
    databases.registry = std::vector<Naming::InstalledBundle>{{"com.alpha", app}};
    PrivacyGrants::ResetTools tools;
    tools.tccutil = tccutil.path();
    tools.codesign = tree.path("bin/none");
    tools.lsregister = tree.path("bin/none");
    tools.elevator = elevator.path();
    tools.stubFolder = tree.path("stubs");
    tools.waitRounds = 0;

    FakeState fake;
    // The engines have to be in place before AppState is built from these services. Each closure
    // holds its own copy of the locations or tools, so it does not depend on this function's
    // locals when it runs.
    auto& e = fake.services.performance;
    e.loadItems = [where] { return LaunchItems::load(where); };
    e.setEnabled = [where](const LaunchItem& item, bool on) {
        return LaunchItems::setEnabled(item, on, where);
    };
    e.removeItem = [where](const LaunchItem& item) { return LaunchItems::remove(item, where); };
    // No file exists at this path, and the model is still expected to end with a count of 0 rather
    // than an unknown one.
    e.snapshotCount = [tmutil = tree.path("bin/none")] {
        return MaintenanceCatalog::localSnapshotCount(tmutil);
    };
    e.loadPrivacy = [databases] { return PrivacyGrants::load(databases); };
    e.resetPrivacy = [tools](const PrivacyClient& client, const std::vector<PrivacyService>& services) {
        return PrivacyGrants::reset(client, services, tools);
    };
    AppState state(fake.services);
    PerformanceModel& model = *state.performance();
    PerformanceActions actions; // nothing leaves the test
    PerformanceView view(state, nullptr, actions);
    view.resize(900, 900);
    view.show();
    // Not loading could also be true before the read has begun; asking for three items as well
    // makes this the finished read.
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading() && model.items().size() == 3; }));
    EXPECT_EQ(model.snapshotCount(), 0);
    // Looks the row up afresh by its property list path on each call, because a change in the
    // model may replace row widgets. Null means that no live row is left, which the waits below
    // test for.
    auto row = [&](const std::string& url) {
        for (auto* r : view.findChildren<LaunchItemRow*>())
            if (r->item().url == url && alive(r, &view)) return r;
        // A lambda's return statements must agree on one type, and a bare nullptr would not match
        // the row pointer above.
        return static_cast<LaunchItemRow*>(nullptr);
    };
    ASSERT_TRUE(row(sync) && row(helper) && row(daemon));
    EXPECT_FALSE(row(sync)->item().isEnabled);

    // Switching an agent on: enable, then bootstrap in the user's domain.
    click(row(sync)->findChild<QWidget*>("switch"));
    ASSERT_TRUE(waitUntil([&] { return row(sync) && row(sync)->item().isEnabled; }));
    const auto calls = launchctl.calls(); // print-disabled twice and list, then the switch
    ASSERT_EQ(calls.size(), 5u);
    // The order matters: launchd refuses to bootstrap a service that is still disabled, so
    // enabling has to come first.
    EXPECT_EQ(calls[3], (Args{"enable", "gui/" + uid + "/org.sync"}));
    EXPECT_EQ(calls[4], (Args{"bootstrap", "gui/" + uid, sync}));
    // A daemon goes through the elevator, off the main thread.
    click(row(daemon)->findChild<QWidget*>("switch"));
    // The daemon starts out enabled because the fake names only org.sync as disabled, so this
    // click switches it off.
    ASSERT_TRUE(waitUntil([&] { return row(daemon) && !row(daemon)->item().isEnabled; }));
    ASSERT_EQ(elevator.calls().size(), 1u);
    EXPECT_EQ(elevator.calls()[0][0], "/bin/sh");
    // The label is searched for with its single quotes, which also checks that it is quoted inside
    // the shell script.
    EXPECT_NE(elevator.calls()[0][2].find("'com.acme.d'"), std::string::npos);

    // Deleting after the alert: stopped, and the property list is gone.
    QMenu* menu = row(helper)->contextMenu();
    // The entry is triggered before its menu is deleted. The alert belongs to the view, so it
    // outlives the menu.
    entry(menu, QString::fromUtf8("Eliminar…"))->trigger();
    delete menu;
    ASSERT_NE(view.confirmation(), nullptr);
    view.confirmation()->findChild<QPushButton*>("confirm")->click();
    ASSERT_TRUE(waitUntil([&] { return model.items().size() == 2; }));
    EXPECT_FALSE(TempTree::exists(helper));
    // Being the last call also shows that launchctl was not asked again after the removal.
    EXPECT_EQ(launchctl.calls().back(), (Args{"bootout", "gui/" + uid + "/com.acme.helper"}));
    EXPECT_EQ(row(helper), nullptr);

    // Permissions: one, then the rest after the alert.
    view.push(PerformanceView::Page::privacy);
    auto* page = qobject_cast<PrivacyPage*>(view.currentPage());
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->rows().size(), 1u);
    (void)QtPicture::save(view, "Performance/end-to-end-privacy", {900, 500});
    // The entry sits in a submenu, which the recursive search reaches. Removing one permission
    // needs no alert.
    entry(page->rows()[0]->menu(), QString::fromUtf8("Micrófono"))->trigger();
    ASSERT_TRUE(
        waitUntil([&] { return model.privacy().size() == 1 && model.privacy()[0].grants.size() == 1; }));
    // The tool gets the service name without its prefix: "kTCCServiceMicrophone" becomes
    // "Microphone".
    EXPECT_EQ(tccutil.calls(), (std::vector<Args>{{"reset", "Microphone", "com.alpha"}}));
    entry(page->rows()[0]->menu(), QString::fromUtf8("Quitar todos los permisos…"))->trigger();
    page->rows()[0]->confirmation()->findChild<QPushButton*>("confirm")->click();
    // Camera was the last grant left, and a client without grants disappears from the list.
    ASSERT_TRUE(waitUntil([&] { return model.privacy().empty(); }));
    EXPECT_EQ(tccutil.calls().back(), (Args{"reset", "Camera", "com.alpha"}));
    // The single call is the daemon's switch from earlier.
    EXPECT_EQ(elevator.calls().size(), 1u) << "every removal succeeded without a password";
}
