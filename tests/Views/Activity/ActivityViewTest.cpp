// The activity pane against a fake list of running applications.
#include "Views/Activity/ActivityView.h"

#include "App/Models/AppState.h"
#include "Views/Activity/ActivityTable.h"
#include "Views/Activity/AppControls.h"
#include "Views/Common/Theme.h"
#include "Views/Shell/MenuBarPanel.h"
#include "support/FakeActivity.h"
#include "support/FakeState.h"
#include "support/QtPicture.h"
#include "support/QtWait.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using A = FakeActivity;

// The root state over the fake, with the activity model refreshing every 30 ms.
struct Pane {
    // Members are destroyed in reverse order: the view goes before the state it refers to, and the
    // state before the fakes its services came from. Keep this order when adding a member.
    FakeState fake;
    FakeActivity activity;
    std::unique_ptr<AppState> state;
    std::unique_ptr<ActivityView> view;

    // The order of steps matters. The fake list and its engines have to be in the services before
    // AppState is built from them, and the model is filled before the view is made, so a test
    // starts with a complete table. The processor count is injected because the fraction of the
    // processor tile would otherwise depend on the machine.
    explicit Pane(std::vector<AppUsage> apps, int processors = 8) {
        activity.set(std::move(apps));
        fake.services.activity = activity.engines();
        state = std::make_unique<AppState>(fake.services);
        waitForModel();
        view = std::make_unique<ActivityView>(*state, [processors] { return processors; });
        view->resize(900, 520);
        view->show();
    }
    ActivityModel& model() const { return *state->activity(); }
    // Until the model lists what the fake now holds.
    void waitForModel() {
        // Copies what the fake holds under its lock and releases the lock before the wait starts,
        // so that a refresh which needs the same mutex can go on while the test polls.
        const auto [expected, used] = [&] {
            std::lock_guard lock(activity.state->mutex);
            return std::pair(activity.state->apps, activity.state->memory.used);
        }();
        // ASSERT_TRUE needs a function that returns void, and it leaves just this function. After
        // a timeout the constructor or update() carries on with the failure recorded.
        ASSERT_TRUE(waitUntil([&] {
            if (state->activity()->memoryUsed() != used) return false;
            const auto& apps = state->activity()->apps();
            if (apps.size() != expected.size()) return false;
            // Compared place by place, so the model's apps() has to keep the order of the fake's
            // list; sorting is looked at through rows() and sorted(). Names are not compared: a
            // change of name alone would not be waited for.
            for (size_t i = 0; i < apps.size(); ++i)
                if (apps[i].pid != expected[i].pid || apps[i].cpu != expected[i].cpu ||
                    apps[i].isHidden != expected[i].isHidden || apps[i].memory != expected[i].memory)
                    return false;
            return true;
        }));
    }
    // Returns once the model has caught up, so the table can be read straight after it without
    // another wait.
    void update(std::vector<AppUsage> apps) {
        activity.set(std::move(apps));
        waitForModel();
    }
    std::vector<int32_t> tablePids() const {
        std::vector<int32_t> out;
        for (const auto& a : view->rows()->rows())
            out.push_back(a.pid);
        return out;
    }
    // Looks the row up by pid at each call, because a refresh can move it and an index kept from
    // before would point at another application. The pid has to be in the table, since the
    // optional is dereferenced directly.
    QModelIndex cell(int32_t pid, int column) const {
        return view->rows()->index(*view->rows()->rowOf(pid), column);
    }
    // The buttons are not part of the item model: they live in a widget set on the cell of the
    // actions column, and are found again through that cell. Null if the cell holds no widget.
    AppActions* actions(int32_t pid) const {
        QWidget* holder = view->table()->indexWidget(cell(pid, ActivityRows::actions));
        return holder ? holder->findChild<AppActions*>() : nullptr;
    }
    // The name is the button's object name, such as "hide" or "forceQuit". The row must have its
    // buttons already.
    QAbstractButton* button(int32_t pid, const char* name) const {
        return actions(pid)->findChild<QAbstractButton*>(QString::fromLatin1(name));
    }
};

// Separators are written as a dash, so comparing the list checks their place among the entries as
// well.
QStringList titles(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("—") : a->text());
    return out;
}

StatTile* tile(ActivityView& view, const char* name) {
    return view.findChild<StatTile*>(QString::fromLatin1(name));
}

TEST(ActivityView, WithNoApplicationsTheTilesShowZeroAndTheMenuIsEmpty) {
    Pane pane({});
    EXPECT_EQ(tile(*pane.view, "cpuTile")->value(), QStringLiteral("0 %"));
    EXPECT_EQ(tile(*pane.view, "cpuTile")->bar()->fraction(), 0);
    EXPECT_EQ(tile(*pane.view, "memoryTile")->value(),
              Theme::bytes(6'000'000'000) + QStringLiteral(" de ") + Theme::bytes(16'000'000'000));
    // 6'000'000'000 / 16'000'000'000 = 0.375. The test sets no memory figures, so these are the
    // ones the fake starts with.
    EXPECT_DOUBLE_EQ(tile(*pane.view, "memoryTile")->bar()->fraction(), 0.375);
    EXPECT_EQ(tile(*pane.view, "countTile")->value(), QStringLiteral("0"));
    EXPECT_FALSE(tile(*pane.view, "countTile")->bar());
    EXPECT_EQ(pane.view->rows()->rowCount(), 0);
    // An empty selection and a pid the model does not list both give a menu without actions, not a
    // null pointer.
    EXPECT_TRUE(pane.view->menuFor({})->actions().isEmpty());
    EXPECT_TRUE(pane.view->menuFor({10})->actions().isEmpty());
    const QImage picture = QtPicture::render(*pane.view, QSize(900, 420));
    EXPECT_FALSE(QtPicture::isBlank(picture));
    QtPicture::save(picture, QStringLiteral("Views/Activity/activity-empty"));
}

TEST(ActivityView, RowsShowTheFiguresColourTheBusyOnesAndDimTheHidden) {
    Pane pane({A::app(10, "Editor", 50.0, 400'000'000), A::app(11, "Render", 50.1, 2'000'000'000),
               A::app(12, "Compilador", 312.26, 900'000'000), A::app(13, "Notas", 0, 80'000'000, true)},
              2);
    // Busiest first; the processor tile is full past two cores' worth and no further.
    EXPECT_EQ(pane.tablePids(), (std::vector<int32_t>{12, 11, 10, 13}));
    // 50 + 50.1 + 312.26 + 0 = 412.36, shown without decimals. Two cores are worth 200, so the bar
    // would be at 2.06 and is held at 1, while the text keeps the true sum.
    EXPECT_EQ(tile(*pane.view, "cpuTile")->value(), QStringLiteral("412 %"));
    EXPECT_EQ(tile(*pane.view, "cpuTile")->bar()->fraction(), 1);
    EXPECT_EQ(tile(*pane.view, "countTile")->value(), QStringLiteral("4"));

    const QColor orange = Theme::color(NamedColor::orange);
    EXPECT_EQ(pane.cell(12, ActivityRows::cpu).data().toString(), QStringLiteral("312.3 %"));
    // The limit is strictly above 50: Render at 50.1 is orange, and Editor at exactly 50.0 is not.
    EXPECT_EQ(pane.cell(11, ActivityRows::cpu).data(Qt::ForegroundRole).value<QColor>(), orange);
    EXPECT_NE(pane.cell(10, ActivityRows::cpu).data(Qt::ForegroundRole).value<QColor>(), orange);
    EXPECT_EQ(pane.cell(10, ActivityRows::cpu).data().toString(), QStringLiteral("50.0 %"));
    EXPECT_EQ(pane.cell(11, ActivityRows::memory).data().toString(), Theme::bytes(2'000'000'000));

    // The hidden application offers "Mostrar" in its buttons and its menu.
    EXPECT_TRUE(pane.cell(13, 0).data(ActivityRows::hiddenRole).toBool());
    EXPECT_EQ(pane.button(13, "hide")->toolTip(), QStringLiteral("Mostrar"));
    EXPECT_EQ(qobject_cast<SymbolButton*>(pane.button(13, "hide"))->symbol(), QStringLiteral("eye"));
    EXPECT_EQ(titles(pane.view->menuFor({13})), (QStringList{"Traer al frente", "Minimizar ventanas",
                                                             "Mostrar", "—", "Salir", "Forzar salida…"}));
    // Entry 2 is the one that changes between hiding and showing; it follows "Traer al frente" and
    // "Minimizar ventanas".
    EXPECT_EQ(titles(pane.view->menuFor({10}))[2], QStringLiteral("Ocultar"));
    EXPECT_EQ(pane.button(10, "hide")->toolTip(), QStringLiteral("Ocultar"));
    QtPicture::save(*pane.view, QStringLiteral("Views/Activity/activity-rows"), QSize(900, 420));

    // "Mostrar" asks the model; once the next refresh says so, the row is back to normal.
    pane.button(13, "hide")->click();
    EXPECT_TRUE(waitUntil([&] { return pane.activity.actions() == std::vector<std::string>{"unhide 13"}; }));
    pane.update({A::app(10, "Editor", 50.0, 400'000'000), A::app(11, "Render", 50.1, 2'000'000'000),
                 A::app(12, "Compilador", 312.26, 900'000'000), A::app(13, "Notas", 0, 80'000'000, false)});
    EXPECT_FALSE(pane.cell(13, 0).data(ActivityRows::hiddenRole).toBool());
    EXPECT_EQ(pane.button(13, "hide")->toolTip(), QStringLiteral("Ocultar"));

    // Drops the recorded "unhide 13", so that the comparison below sees just the three actions
    // that follow.
    pane.activity.clearActions();
    pane.button(11, "minimize")->click();
    pane.button(11, "quit")->click();
    pane.view->menuFor({12})->actions().at(0)->trigger();
    EXPECT_EQ(pane.activity.actions(), (std::vector<std::string>{"minimize 11", "quit 11", "activate 12"}));
}

// Sends a reordered list through the model and checks what the user would notice: the selection,
// the pixel position of the selected row and the identity of its buttons.
TEST(ActivityView, RefreshesKeepTheSelectionAndTheScrollWithTheApplication) {
    std::vector<AppUsage> apps;
    for (int i = 0; i < 40; ++i)
        apps.push_back(A::app(100 + i, "App " + std::to_string(i), 40 - i, 1000));
    Pane pane(apps);
    ActivityTable* table = pane.view->table();
    table->selectRow(*pane.view->rows()->rowOf(120));
    table->scrollTo(pane.cell(120, 0), QAbstractItemView::PositionAtCenter);
    ASSERT_EQ(pane.view->selection(), 120);
    // With usage falling from 40 to 1, pid 120 is at row 20. After the update 18 of the old
    // applications and the new one are above it, which makes row 19, so its top stays put only if
    // the scroll position is corrected.
    const int top = table->visualRect(pane.cell(120, 0)).top();
    QWidget* buttonsBefore = pane.actions(120);

    // The order turns round, two applications go and one comes: the selected one stays where it was seen.
    std::vector<AppUsage> next;
    for (int i = 0; i < 40; ++i)
        if (i != 3 && i != 30) next.push_back(A::app(100 + i, "App " + std::to_string(i), i, 1000));
    // The place in the list does not matter: 25.5 sorts the newcomer between pids 126 and 125.
    next.insert(next.begin() + 7, A::app(500, "Nueva", 25.5, 1000));
    pane.update(next);
    const auto order = pane.tablePids();
    // 40 applications, less two, plus one. Usage now rises with the pid, so 139 leads and 100 ends
    // the table.
    ASSERT_EQ(order.size(), 39u);
    EXPECT_EQ(order.front(), 139);
    EXPECT_EQ(order.back(), 100);
    EXPECT_EQ(pane.view->selection(), 120);
    EXPECT_EQ(table->visualRect(pane.cell(120, 0)).top(), top);
    EXPECT_EQ(pane.actions(120), buttonsBefore); // the row's buttons moved with it
    EXPECT_EQ(pane.actions(500)->app().name, "Nueva");

    // The selected application quits: nothing is selected in its place.
    next.erase(std::find_if(next.begin(), next.end(), [](const AppUsage& a) { return a.pid == 120; }));
    pane.update(next);
    EXPECT_EQ(pane.view->selection(), std::nullopt);
}

TEST(ActivityView, DoubleClickAndReturnBringToFrontAndAVanishedApplicationGivesNothing) {
    Pane pane({A::app(10, "Editor", 5), A::app(11, "Render", 1)});
    ActivityTable* table = pane.view->table();
    // An item view gets its mouse events through the viewport, and visualRect is in viewport
    // coordinates, so both have to be used together.
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {},
                       table->visualRect(pane.cell(11, ActivityRows::app)).center());
    table->setFocus();
    // Return acts on the current row, so that row is set before the key is sent.
    table->setCurrentIndex(pane.cell(10, 0));
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_EQ(pane.activity.actions(), (std::vector<std::string>{"activate 11", "activate 10"}));

    // Right-click and double-click on an application that has gone from the model.
    pane.activity.clearActions();
    pane.update({A::app(10, "Editor", 5)});
    EXPECT_TRUE(pane.view->menuFor({11})->actions().isEmpty());
    pane.view->primaryAction({11});
    pane.view->primaryAction({});
    // Gives an action that was started by mistake time to reach the fake; without the wait an
    // empty record would prove little.
    spin(50);
    EXPECT_TRUE(pane.activity.actions().empty());
}

TEST(ActivityView, ForceQuitAsksFirstAndNamesTheApplicationEvenAfterItVanished) {
    Pane pane({A::app(10, "Editor", 5), A::app(11, "Render", 1)});
    pane.button(11, "forceQuit")->click();
    // The click has returned while the question is still open, so the box can be inspected and
    // answered from the test.
    QMessageBox* box = pane.view->confirmation();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QStringLiteral("¿Forzar la salida de Render?"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("Se perderán los cambios sin guardar."));
    // With "cancel" as the default button, a Return pressed out of habit does not force anything
    // to quit.
    EXPECT_EQ(box->defaultButton()->objectName(), QStringLiteral("cancel"));
    QtPicture::save(QtPicture::renderWithSheet(*pane.view, *box),
                    QStringLiteral("Views/Activity/force-quit"));
    // Render leaves the model under the open question. The text must keep the name it was opened
    // with and not fall back to "la app".
    pane.update({A::app(10, "Editor", 5)});
    EXPECT_EQ(box->text(), QStringLiteral("¿Forzar la salida de Render?"));
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !pane.view->confirmation(); }));
    // The target is cleared together with the box, so a cancelled question leaves no application
    // waiting to be quit.
    EXPECT_FALSE(pane.view->forceQuitTarget());
    spin(50);
    EXPECT_TRUE(pane.activity.actions().empty());

    // From the menu; "Forzar salida" acts on the application the question was opened for.
    pane.view->menuFor({10})->actions().last()->trigger();
    ASSERT_TRUE(pane.view->confirmation());
    // Render was the target of the first question and has gone; the second must have taken its
    // target from the menu's own pid.
    EXPECT_EQ(pane.view->forceQuitTarget()->pid, 10);
    pane.view->confirmation()->findChild<QPushButton*>(QStringLiteral("confirm"))->click();
    EXPECT_TRUE(
        waitUntil([&] { return pane.activity.actions() == std::vector<std::string>{"forceQuit 10"}; }));
    EXPECT_FALSE(pane.view->forceQuitTarget());
}

TEST(ActivityView, ThePickerReordersTheTableAndTheTrayPanelAlike) {
    // The figures are chosen so that the two sorts differ: usage 5, 3, 1 gives 10, 12, 11, and
    // memory 900, 500, 100 gives 11, 12, 10.
    Pane pane({A::app(10, "Editor", 5, 100), A::app(11, "Render", 1, 900), A::app(12, "Notas", 3, 500)});
    // The panel is built on the same AppState as the pane. A click in either picker changes the
    // sort in the shared model, and the other view follows from there.
    MenuBarPanel panel(*pane.state, {});
    auto panelPids = [&] {
        std::vector<int32_t> out;
        for (auto* row : panel.appRows())
            out.push_back(row->app().pid);
        return out;
    };
    EXPECT_EQ(pane.tablePids(), (std::vector<int32_t>{10, 12, 11}));
    EXPECT_EQ(panelPids(), (std::vector<int32_t>{10, 12, 11}));
    auto* picker = pane.view->findChild<SortPicker*>(QStringLiteral("sortPicker"));
    QTest::mouseClick(picker->segment(ActivityModel::Sort::memory), Qt::LeftButton);
    EXPECT_EQ(pane.model().sort(), ActivityModel::Sort::memory);
    EXPECT_EQ(pane.tablePids(), (std::vector<int32_t>{11, 12, 10}));
    EXPECT_EQ(panelPids(), (std::vector<int32_t>{11, 12, 10}));
    // Both pickers have the same object name, so each is looked up from its own root widget.
    auto* panelPicker = panel.findChild<SortPicker*>(QStringLiteral("sortPicker"));
    EXPECT_TRUE(panelPicker->segment(ActivityModel::Sort::memory)->isChecked());
    QTest::mouseClick(panelPicker->segment(ActivityModel::Sort::cpu), Qt::LeftButton);
    EXPECT_EQ(pane.tablePids(), (std::vector<int32_t>{10, 12, 11}));
    EXPECT_TRUE(picker->segment(ActivityModel::Sort::cpu)->isChecked());

    pane.view->findChild<QPushButton*>(QStringLiteral("minimizeAll"))->click();
    pane.view->findChild<QPushButton*>(QStringLiteral("hideAll"))->click();
    // The requests go out in the order of the model's list, 10, 11, 12, and not in the table's
    // order, which is 10, 12, 11 at this point.
    EXPECT_EQ(pane.activity.actions(), (std::vector<std::string>{"minimize 10", "minimize 11", "minimize 12",
                                                                 "hide 10", "hide 11", "hide 12"}));
}

} // namespace

namespace {

TEST(ActivityView, ANameFromAWindowIsShownAsTextAndALongListStaysInStep) {
    const std::string hostile = "<b>Evil</b> & <img src=\"x\"> " + std::string(5000, 'W');
    // Usage 99 against at most 16 for the rest puts this application first in the processor order.
    std::vector<AppUsage> apps{A::app(10, hostile, 99)};
    for (int i = 0; i < 600; ++i)
        apps.push_back(A::app(1000 + i, "App " + std::to_string(i), i % 17, i));
    Pane pane(apps);
    pane.button(10, "forceQuit")->click();
    QMessageBox* box = pane.view->confirmation();
    ASSERT_TRUE(box);
    // In QMessageBox's automatic format a text that looks like markup is rendered as such; plain
    // text keeps the tags visible as part of the name.
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text(), QStringLiteral("¿Forzar la salida de ") + QString::fromStdString(hostile) + "?");
    box->close();

    MenuBarPanel panel(*pane.state, {});
    MenuAppRow* row = nullptr;
    for (auto* r : panel.appRows())
        if (r->app().pid == 10) row = r;
    ASSERT_TRUE(row);
    EXPECT_EQ(row->nameLabel()->textFormat(), Qt::PlainText);
    EXPECT_FALSE(row->nameLabel()->toolTip().contains(QStringLiteral("<b>"))); // escaped for the tooltip

    // Reversed, thinned and grown again: the table always equals the model's order.
    for (int round = 0; round < 3; ++round) {
        std::reverse(apps.begin(), apps.end());
        // 601 applications share at most 101 values, so many are tied. The pid and the round both
        // enter: pid 10 gets 70 in round 0 and 83 in round 1, which moves rows every time.
        for (auto& a : apps)
            a.cpu = double((a.pid * 7 + round * 13) % 101);
        // The list has been reversed twice by now and is back in its first order, so the cut keeps
        // pid 10 and 1000 to 1298.
        if (round == 1) apps.resize(300);
        if (round == 2)
            for (int i = 0; i < 200; ++i)
                apps.push_back(A::app(5000 + i, "Más " + std::to_string(i), i % 5, i));
        pane.update(apps);
        // The expected order is asked of the model and not written out, because it decides how
        // ties are placed.
        std::vector<int32_t> expected;
        for (const auto& a : pane.model().sorted())
            expected.push_back(a.pid);
        ASSERT_EQ(pane.tablePids(), expected) << round;
        // The buttons are separate widgets, so a right order of rows does not prove that they
        // moved along. The two ends of the table are checked for it.
        for (int32_t pid : {expected.front(), expected.back()})
            ASSERT_EQ(pane.actions(pid)->app().pid, pid) << round;
    }
}

} // namespace

namespace {

TEST(ActivityView, TabReachesThePickerTheTableAndTheRowButtons) {
    Pane pane({A::app(10, "Editor", 5), A::app(11, "Render", 1)});
    pane.view->activateWindow();
    // Keyboard focus goes to the active window, so the presses below mean nothing until this one
    // is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.view.get()));
    auto* picker = pane.view->findChild<SortPicker*>(QStringLiteral("sortPicker"));
    picker->segment(ActivityModel::Sort::cpu)->setFocus(Qt::TabFocusReason);
    QStringList reached;
    // Twelve presses carry the focus from the picker past the header buttons and into the rows.
    // Just the names passed are collected; their order is not checked.
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* w = QApplication::focusWidget();
        reached << (w ? w->objectName() : QStringLiteral("none"));
    }
    EXPECT_TRUE(reached.contains(QStringLiteral("hideAll"))) << reached.join(',').toStdString();
    EXPECT_TRUE(reached.contains(QStringLiteral("activityTable"))) << reached.join(',').toStdString();
    EXPECT_TRUE(reached.contains(QStringLiteral("forceQuit"))) << reached.join(',').toStdString();

    // Return on a focused row button is its click.
    pane.button(11, "quit")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(pane.button(11, "quit"), Qt::Key_Return);
    EXPECT_EQ(pane.activity.actions(), (std::vector<std::string>{"quit 11"}));
}

} // namespace

namespace {

TEST(ActivityView, ARightClickGivesTheMenuOfTheRowUnderThePointer) {
    Pane pane({A::app(10, "Editor", 5), A::app(11, "Render", 1)});
    ActivityTable* table = pane.view->table();
    std::vector<int32_t> asked;
    QObject::connect(table, &ActivityTable::menuRequested,
                     [&](int32_t pid, QPoint) { asked.push_back(pid); });
    const QPoint at = table->visualRect(pane.cell(11, ActivityRows::app)).center();
    // The event takes the position twice, local and global. The local one is in viewport
    // coordinates, as visualRect gave it, so the event is sent to the viewport.
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
    QApplication::sendEvent(table->viewport(), &click);
    EXPECT_EQ(asked, (std::vector<int32_t>{11}));
}

} // namespace
