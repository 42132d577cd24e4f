// The tray panel against a fake list of running applications and fake volume figures.
#include "Views/Shell/MenuBarPanel.h"

#include "App/Models/CleanModel.h"
#include "Views/Activity/AppControls.h"
#include "Views/Common/Theme.h"
#include "support/CleanFakes.h"
#include "support/FakeActivity.h"
#include "support/FakeState.h"
#include "support/QtPicture.h"
#include "support/QtWait.h"

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using A = FakeActivity;

// Fixture that owns the fakes, the state and the panel. Members are destroyed in reverse order, so
// the panel goes before the state it was given by reference, and the state before the fakes. Keep
// that order when adding fields.
struct Panel {
    FakeState fake;
    FakeActivity activity;
    std::unique_ptr<AppState> state;
    std::unique_ptr<MenuBarPanel> panel;
    std::vector<QString> opened;
    int quits = 0;

    // The fake activity has to be in the services before AppState is built from them. The wait
    // then holds until the model reports as many applications as were set and a memory figure
    // above zero, so the panel starts with data. A timeout is recorded as a failure but doesn't
    // stop the constructor.
    explicit Panel(std::vector<AppUsage> apps, std::vector<CleanCategory> categories = {})
        : fake(true, std::move(categories)) {
        activity.set(apps);
        fake.services.activity = activity.engines();
        state = std::make_unique<AppState>(fake.services);
        EXPECT_TRUE(waitUntil([&] {
            return state->activity()->apps().size() == apps.size() && state->activity()->memoryUsed() > 0;
        }));
        MenuBarPanelActions actions;
        // Records the requested window id and returns null, so no window opens. Both callbacks
        // capture this, so the fixture must stay where it was constructed.
        actions.openWindow = [this](const QString& id) -> QWidget* {
            opened.push_back(id);
            return nullptr;
        };
        actions.quit = [this] { ++quits; };
        panel = std::make_unique<MenuBarPanel>(*state, actions);
    }
    std::vector<int32_t> pids() const {
        std::vector<int32_t> out;
        for (auto* row : panel->appRows())
            out.push_back(row->app().pid);
        return out;
    }
    // Null when the pid has no row, for example when it falls outside the seven shown. The tests
    // use the result unchecked, so they must ask for a listed pid.
    MenuAppRow* row(int32_t pid) const {
        for (auto* r : panel->appRows())
            if (r->app().pid == pid) return r;
        return nullptr;
    }
    // Null when no descendant has both this object name and type T.
    template <class T = QWidget> T* child(const char* name) const {
        return panel->findChild<T*>(QString::fromLatin1(name));
    }
};

// Sends the enter or leave event straight to the widget, so the handler has run on return and the
// real pointer position plays no part.
void hover(QWidget* w, bool on) {
    if (on) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(w, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(w, &leave);
    }
}

// Finds a visible question among the top-level windows, or null. The tests call it after the click
// that opens the question has returned, so the question must not block its caller.
QMessageBox* openAlert() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
    return nullptr;
}

TEST(MenuBarPanel, ShowsFreeSpaceMetersAndTheSevenBusiestApplications) {
    std::vector<AppUsage> apps;
    // CPU rises with the index while memory falls, so the two sort orders are opposite: pid 10 has
    // 0 and 900 MB, pid 18 has 12 and 100 MB.
    for (int i = 0; i < 9; ++i)
        apps.push_back(A::app(10 + i, "App " + std::to_string(i), i * 1.5, (9 - i) * 100'000'000));
    // Pid 12 is the last of the seven rows by CPU, so the hidden application is on screen and can
    // be compared with its visible neighbour 13.
    apps[2].isHidden = true;
    Panel p(apps);
    p.panel->present(QRect());
    EXPECT_EQ(p.panel->width(), 320);
    EXPECT_EQ(p.child<QLabel>("available")->text(),
              Theme::bytes(400'000'000'000) + QStringLiteral(" disponibles"));
    EXPECT_EQ(p.child<Meter>("diskMeter")->percentText(), QStringLiteral("60 %"));
    EXPECT_EQ(p.child<Meter>("memoryMeter")->percentText(), QStringLiteral("38 %")); // 6 of 16 GB, 37.5 up
    // Highest CPU first; pids 11 and 10, with 1.5 and 0, are the two left out.
    EXPECT_EQ(p.pids(), (std::vector<int32_t>{18, 17, 16, 15, 14, 13, 12}));
    EXPECT_EQ(p.row(16)->valueLabel()->text(), QStringLiteral("9 %"));
    EXPECT_EQ(p.child<MenuRow>("cleanup")->text(), QStringLiteral("Analizar y limpiar…"));
    EXPECT_EQ(p.child<MenuRow>("quit")->shortcutText(),
              QKeySequence(Qt::CTRL | Qt::Key_Q).toString(QKeySequence::NativeText));

    // Hidden: only the name fades.
    const auto alpha = [](QLabel* l) { return l->palette().color(QPalette::WindowText).alphaF(); };
    EXPECT_NEAR(alpha(p.row(12)->nameLabel()), 0.5 * alpha(p.row(13)->nameLabel()), 0.01);
    EXPECT_EQ(alpha(p.row(12)->valueLabel()), alpha(p.row(13)->valueLabel()));
    QtPicture::save(*p.panel, QStringLiteral("Views/Shell/tray-panel"), p.panel->size());

    // By memory the figures are bytes, and the order changes.
    p.state->activity()->setSort(ActivityModel::Sort::memory);
    // Read with no wait, so the rows must be reordered by the time setSort returns. Now 17 and 18
    // drop out.
    EXPECT_EQ(p.pids(), (std::vector<int32_t>{10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(p.row(10)->valueLabel()->text(), Theme::bytes(900'000'000));

    // Under the pointer the figure gives way to the four buttons, and comes back after.
    MenuAppRow* row = p.row(11);
    // isVisibleTo(row) asks whether the widget would show if the row did, so the checks don't
    // depend on the panel's own visibility.
    hover(row, true);
    EXPECT_TRUE(row->hover());
    EXPECT_TRUE(row->actions()->isVisibleTo(row));
    EXPECT_FALSE(row->valueLabel()->isVisibleTo(row));
    EXPECT_EQ(row->actions()->findChildren<SymbolButton*>().size(), 4);
    QtPicture::save(*p.panel, QStringLiteral("Views/Shell/tray-panel-hover"), p.panel->size());
    hover(row, false);
    EXPECT_FALSE(row->actions()->isVisibleTo(row));
    EXPECT_TRUE(row->valueLabel()->isVisibleTo(row));
}

TEST(MenuBarPanel, WithFewOrNoApplicationsOneRowEachAndTheCommandsStay) {
    Panel p({A::app(10, "Editor", 5)});
    EXPECT_EQ(p.pids(), (std::vector<int32_t>{10}));
    p.activity.set({});
    // The model picks up the new list with a delay, but once it is empty the rows must already be
    // gone.
    EXPECT_TRUE(waitUntil([&] { return p.state->activity()->apps().empty(); }));
    EXPECT_TRUE(p.panel->appRows().empty());
    EXPECT_TRUE(p.child<MenuRow>("hideAll"));
    p.panel->present(QRect());
    QtPicture::save(*p.panel, QStringLiteral("Views/Shell/tray-panel-empty"), p.panel->size());
}

// The limit is exclusive: 0.9 keeps the accent colour and 0.91 turns red. The text is rounded, so
// 0.996 reads 100 % before the meter is full.
TEST(MenuBarPanel, MetersTurnRedOnlyAbove09) {
    Meter meter(QStringLiteral("Disco"));
    meter.setValue(0.9);
    EXPECT_EQ(meter.barTint(), Theme::accent());
    EXPECT_EQ(meter.percentText(), QStringLiteral("90 %"));
    meter.setValue(0.91);
    EXPECT_EQ(meter.barTint(), Theme::color(NamedColor::red));
    meter.setValue(0.996);
    EXPECT_EQ(meter.percentText(), QStringLiteral("100 %"));
}

TEST(MenuBarPanel, ARowBringsItsApplicationForwardAndForceQuitAsksFirst) {
    Panel p({A::app(10, "Editor", 5), A::app(11, "Render", 1)});
    p.panel->present(QRect());
    QTest::mouseClick(p.row(11), Qt::LeftButton, {}, QPoint(40, 13));
    EXPECT_EQ(p.activity.actions(), (std::vector<std::string>{"activate 11"}));
    EXPECT_FALSE(p.panel->isVisible());

    // Drops the recorded activation, so the later comparisons see only what force quit does.
    p.activity.clearActions();
    QMenu* menu = p.row(10)->menu();
    EXPECT_EQ(menu->actions().size(), 6);
    // Picks force quit by its place at the end of the menu; an entry added after it would break
    // this test.
    menu->actions().last()->trigger();
    QMessageBox* box = openAlert();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QStringLiteral("¿Forzar la salida de Editor?"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("Se perderán los cambios sin guardar."));
    box->findChild<QPushButton*>(QStringLiteral("cancel"))->click();
    // An action that must not happen can't be waited for, so the event loop runs briefly to give a
    // wrong one time to appear.
    spin(50);
    EXPECT_TRUE(p.activity.actions().empty());

    // The button on the row must lead to the same question as the menu. click() works although the
    // row click above hid the panel.
    p.row(11)->actions()->findChild<QAbstractButton*>(QStringLiteral("forceQuit"))->click();
    box = openAlert();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QStringLiteral("¿Forzar la salida de Render?"));
    box->findChild<QPushButton*>(QStringLiteral("confirm"))->click();
    EXPECT_TRUE(waitUntil([&] { return p.activity.actions() == std::vector<std::string>{"forceQuit 11"}; }));
}

TEST(MenuBarPanel, CommandsOpenTheHomePaneActOnAllAndSwitchLaunchAtLogin) {
    // The single 3,000,000-byte file is the amount the cleanup row has to name after the scan.
    Panel p({A::app(10, "Editor", 5)}, {fakeCategory("caches", true, {fileItem("/tmp/x/a", 3'000'000)})});
    // Starts on another pane, so that arriving at home proves the command switched it. The same is
    // done before the cleanup click.
    p.state->setSection(Pane::map);
    p.panel->present(QRect());
    p.child<MenuRow>("openMain")->click();
    EXPECT_EQ(p.state->section(), Pane::home);
    EXPECT_EQ(p.opened, (std::vector<QString>{QStringLiteral("main")}));
    EXPECT_FALSE(p.panel->isVisible());

    // After a scan with safe bytes the cleanup row names them, and still only opens the home pane.
    p.state->clean()->scan();
    EXPECT_TRUE(waitUntil([&] { return p.state->clean()->hasScanned() && p.state->safeSize() > 0; }));
    EXPECT_EQ(p.child<MenuRow>("cleanup")->text(),
              QStringLiteral("Limpiar ") + Theme::bytes(3'000'000) + QStringLiteral("…"));
    p.state->setSection(Pane::clean);
    p.child<MenuRow>("cleanup")->click();
    EXPECT_EQ(p.state->section(), Pane::home);
    EXPECT_EQ(p.opened.size(), 2u);

    // With one application running, each command records exactly one action, in click order.
    p.child<MenuRow>("minimizeAll")->click();
    p.child<MenuRow>("hideAll")->click();
    EXPECT_EQ(p.activity.actions(), (std::vector<std::string>{"minimize 10", "hide 10"}));

    auto* login = p.child<QAbstractButton>("launchAtLogin");
    EXPECT_FALSE(login->isChecked());
    login->click();
    EXPECT_TRUE(p.state->activity()->launchAtLogin());
    EXPECT_TRUE(login->isChecked());
    login->click();
    EXPECT_FALSE(login->isChecked());
    // From here the fake refuses the login item, so the click must leave both the model and the
    // button off.
    p.activity.state->loginRefused = true;
    login->click();
    EXPECT_FALSE(p.state->activity()->launchAtLogin());
    EXPECT_FALSE(login->isChecked()); // shows what the system says, not the click

    // Control-Q while the panel has the keyboard is the quit row.
    p.panel->present(QRect());
    // Key shortcuts need an active window, so the panel is shown again and waited for before the
    // key is sent.
    ASSERT_TRUE(QTest::qWaitForWindowActive(p.panel.get()));
    QTest::keyClick(p.panel.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(p.quits, 1);
}

} // namespace

namespace {

// Walks the keyboard path only: row, its four buttons, the question, and then the row's own Return
// key.
TEST(MenuBarPanel, TheKeyboardReachesARowItsButtonsAndTheQuestion) {
    Panel p({A::app(10, "Editor", 5)});
    p.panel->present(QRect());
    ASSERT_TRUE(QTest::qWaitForWindowActive(p.panel.get()));
    MenuAppRow* row = p.row(10);
    row->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(row->actions()->isVisibleTo(row)); // the buttons show with the focus, so Tab can reach them
    QTest::keyClick(row, Qt::Key_Tab);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->objectName(), QStringLiteral("minimize"));
    // Three more tabs go from the first of the four buttons to the last, so this also fixes their
    // order at both ends.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("forceQuit"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QMessageBox* box = openAlert();
    ASSERT_TRUE(box);
    QTest::keyClick(box, Qt::Key_Return); // the default answer is "Cancelar"
    // Waits for the question to close, then runs the loop a little longer to show that cancelling
    // sent nothing.
    EXPECT_TRUE(waitUntil([] { return !openAlert(); }));
    spin(50);
    EXPECT_TRUE(p.activity.actions().empty());

    // The question was a window of its own, so the panel is presented and waited for again before
    // its row takes the focus.
    p.panel->present(QRect());
    ASSERT_TRUE(QTest::qWaitForWindowActive(p.panel.get()));
    p.row(10)->setFocus(Qt::TabFocusReason);
    // Return on the row itself brings the application forward, whereas on a focused button it
    // triggered that button.
    QTest::keyClick(p.row(10), Qt::Key_Return);
    EXPECT_EQ(p.activity.actions(), (std::vector<std::string>{"activate 10"}));
}

} // namespace
