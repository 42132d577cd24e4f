// The activity pane and the tray panel over the real running applications: test windows under Xvfb with
// openbox, listed by the real model and hidden through it.
#include "App/Models/AppState.h"
#include "Views/Activity/ActivityTable.h"
#include "Views/Activity/ActivityView.h"
#include "Views/Activity/AppControls.h"
#include "Views/Shell/MenuBarPanel.h"
#include "support/FakeState.h"
#include "support/QtPicture.h"
#include "support/QtWait.h"
#include "support/Spawned.h"
#include "support/TempTree.h"
#include "support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(ActivityXvfb, RealWindowsAppearInThePaneAndThePanelAndOcultarHidesOne) {
    VirtualDisplay display;
    // Without a virtual display there are no windows to list, so the test is skipped and does not
    // fail.
    if (!display.ready()) GTEST_SKIP() << display.problem();
    ::setenv("DISPLAY", display.name().c_str(), 1); // before the program's own connection is made
    TempTree tree;
    // Each program is put at a path inside its own .app folder and gets the display through its
    // own environment.
    Spawned editor(tree.program("Editor.app/Contents/MacOS/editor", QUON_TEST_WINDOWS), {"class=Editor"},
                   {display.variable()});
    Spawned render(tree.program("Render.app/Contents/MacOS/render", QUON_TEST_WINDOWS), {"class=Render"},
                   {display.variable()});

    FakeState fake;
    // Replaces the fake's engines with default ones, so the model reads the running system. The
    // intervals are shortened to keep the waits brief, and launchAtLogin is answered here so that
    // the user's real setting is not asked for.
    fake.services.activity = ActivityModel::Engines{};
    fake.services.activity.refreshIntervalMs = 50;
    fake.services.activity.bumpDelayMs = 10;
    fake.services.activity.launchAtLogin = [] { return false; };
    AppState state(fake.services);
    ActivityView view(state);
    view.resize(900, 400);
    view.show();
    MenuBarPanel panel(state, {});
    ActivityRows* rows = view.rows();
    const auto listed = [&](pid_t pid) { return rows->rowOf(int32_t(pid)).has_value(); };
    // Two things have to happen within the eight seconds: the windows open, and a refresh of the
    // model finds them.
    ASSERT_TRUE(waitUntil([&] { return listed(editor.pid()) && listed(render.pid()); }, 8000));
    const auto inPanel = [&](pid_t pid) {
        for (auto* row : panel.appRows())
            if (row->app().pid == pid) return true;
        return false;
    };
    EXPECT_TRUE(inPanel(editor.pid()) && inPanel(render.pid()));
    const QModelIndex name = rows->index(*rows->rowOf(render.pid()), ActivityRows::app);
    EXPECT_EQ(name.data().toString(), QStringLiteral("Render"));

    // "Ocultar" on Render's row: the window manager iconifies it, the next refresh says so.
    QWidget* holder =
        view.table()->indexWidget(rows->index(*rows->rowOf(render.pid()), ActivityRows::actions));
    ASSERT_TRUE(holder);
    holder->findChild<AppActions*>()->findChild<QAbstractButton*>(QStringLiteral("hide"))->click();
    // Also false when the pid is no longer listed, so a program that ended cannot pass for a
    // hidden one.
    const auto hidden = [&](pid_t pid) {
        const auto row = rows->rowOf(int32_t(pid));
        return row && rows->index(*row, 0).data(ActivityRows::hiddenRole).toBool();
    };
    EXPECT_TRUE(waitUntil([&] { return hidden(render.pid()); }, 5000));
    // The other window stays as it was: the button acted on the application of its row alone.
    EXPECT_FALSE(hidden(editor.pid()));
    QtPicture::save(view, QStringLiteral("Views/Activity/activity-real"), QSize(900, 400));
    panel.present(QRect());
    QtPicture::save(panel, QStringLiteral("Views/Activity/tray-panel-real"), panel.size());
}

} // namespace
