/*
 * Drives the main window's root view against a fake state and checks what its sidebar, pane, toast
 * and permission sheet show. The first tests call static helpers with tables of values. The others
 * build a FakeState, an AppState from its services and then a RootView, and act through clicks,
 * keys, model calls or state setters before reading the widgets back. The view refers to the
 * state, so the state is built first and destroyed last. Results that arrive through the event
 * loop are awaited with waitUntil or spin. Most tests put placeholder panes in the view; the
 * keyboard test and the title bar test use the real ones.
 */
#include "Views/Shell/RootView.h"

#include "App/Models/CleanModel.h"
#include "App/Models/MapModel.h"
#include "Core/Format.h"
#include "Views/Common/Form.h"
#include "Views/Common/Springs.h"
#include "Views/Common/Theme.h"
#include "Views/Map/MapView.h"
#include "support/CleanFakes.h"
#include "support/FakeState.h"
#include "support/QtPicture.h"
#include "support/QtWait.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Expected sizes go through the same formatter as the core code, so the tests pin which number is
// shown and the words around it, not its units or rounding.
QString bytes(int64_t n) {
    return QString::fromStdString(Bytes::string(n));
}

// Matches on the visible title and gives null when no row has it. Callers use the result
// unchecked, so the pane must be listed in the sidebar.
QListWidgetItem* row(Sidebar& sidebar, Pane pane) {
    for (int i = 0; i < sidebar.list()->count(); ++i)
        if (sidebar.list()->item(i)->text() == title(pane)) return sidebar.list()->item(i);
    return nullptr;
}

// Item rectangles are in viewport coordinates, so the click goes to the viewport and not to the
// list widget itself.
void clickRow(Sidebar& sidebar, Pane pane, Qt::KeyboardModifiers modifiers = {}) {
    QListWidget* list = sidebar.list();
    const QRect r = list->visualItemRect(row(sidebar, pane));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, r.center());
}

// Gives an empty string when there is no pane or it has no title label, so a missing title shows
// up as a failed comparison and not as a crash.
QString shownPaneTitle(const RootView& root) {
    auto* heading =
        root.paneView() ? root.paneView()->findChild<QLabel*>(QStringLiteral("paneTitle")) : nullptr;
    return heading ? heading->text() : QString();
}

// The opener keeps the pointer, so the counter must outlive the view that receives these services.
// With null, opening the settings does nothing.
RootViewServices quietServices(int* settingsOpened = nullptr, int pollMs = 2000) {
    RootViewServices s;
    s.panes = [](Pane pane, AppState&, QWidget* parent) -> QWidget* { return new EmptyPane(pane, parent); };
    s.openSettings = [settingsOpened] {
        if (settingsOpened) ++*settingsOpened;
    };
    s.permissionPollMilliseconds = pollMs;
    return s;
}

TEST(Sidebar, BadgesShowMarkedCountAndSelectedBytesOnly) {
    struct Case {
        Pane pane;
        size_t marked;
        int64_t selected;
        std::optional<QString> badge;
    };
    // The map badge depends on the marked count alone and the clean badge on the selected bytes
    // alone: 5 marks with -3 bytes give no badge. The other four panes stay bare even with both
    // numbers set. A count of 1000 is written without a thousands separator.
    const Case cases[] = {
        {Pane::map, 0, 0, std::nullopt},
        {Pane::map, 3, 0, QStringLiteral("3")},
        {Pane::map, 1000, 0, QStringLiteral("1000")},
        {Pane::clean, 0, 0, std::nullopt},
        {Pane::clean, 0, 1, bytes(1)},
        {Pane::clean, 0, 2'500'000, bytes(2'500'000)},
        {Pane::clean, 5, -3, std::nullopt},
        {Pane::home, 3, 5000, std::nullopt},
        {Pane::apps, 3, 5000, std::nullopt},
        {Pane::activity, 3, 5000, std::nullopt},
        {Pane::performance, 3, 5000, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sidebar::badge(c.pane, c.marked, c.selected), c.badge)
            << rawValue(c.pane).toStdString() << c.marked;
}

TEST(DiskCard, TintFollowsHowFullTheDiskIs) {
    struct Case {
        double fraction;
        QColor tint;
    };
    // The thresholds belong to the upper band: 0.749 is still the accent colour while 0.75 is
    // orange, and 0.899 is orange while 0.9 is red.
    const Case cases[] = {
        {0.0, Theme::accent()},
        {0.749, Theme::accent()},
        {0.75, Theme::color(NamedColor::orange)},
        {0.899, Theme::color(NamedColor::orange)},
        {0.9, Theme::color(NamedColor::red)},
        {1.0, Theme::color(NamedColor::red)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DiskCard::tint(c.fraction), c.tint) << c.fraction;
    // A disk with no size must still give a readable line. DiskInfo takes the total first and the
    // free bytes second, while the text names the free bytes first.
    EXPECT_EQ(DiskCard::figures(DiskInfo{0, 0}), QStringLiteral("0 KB disponibles de 0 KB"));
    EXPECT_EQ(DiskCard::figures(DiskInfo{2'000'000'000, 500'000'000}),
              bytes(500'000'000) + QStringLiteral(" disponibles de ") + bytes(2'000'000'000));
    // Zero gives no line at all rather than an empty text; a single byte is enough to produce one.
    EXPECT_EQ(DiskCard::freedLine(0), std::nullopt);
    EXPECT_EQ(DiskCard::freedLine(1), QStringLiteral("Liberado hoy: ") + bytes(1));
}

TEST(ToastView, TextsAndSymbolFollowFreedBytesAndFailures) {
    struct Case {
        int64_t freed;
        int failures;
        QString headline;
        std::optional<QString> failureLine;
        QString symbol;
    };
    // Freed bytes pick the headline and failures pick the symbol, independently: nothing freed
    // with no failures still gets the check mark. One failure takes the singular wording, 2 and 12
    // the plural. A negative amount such as -5 reads as nothing freed.
    const Case cases[] = {
        {0, 0, "Nada que liberar", std::nullopt, "checkmark.circle.fill"},
        {0, 2, "Nada que liberar", "2 elementos no se pudieron borrar", "exclamationmark.triangle.fill"},
        {0, 1, "Nada que liberar", "1 elemento no se pudo borrar", "exclamationmark.triangle.fill"},
        {1, 0, bytes(1) + " liberados", std::nullopt, "checkmark.circle.fill"},
        {3'400'000'000, 12, bytes(3'400'000'000) + " liberados", "12 elementos no se pudieron borrar",
         "exclamationmark.triangle.fill"},
        {-5, 0, "Nada que liberar", std::nullopt, "checkmark.circle.fill"},
    };
    for (const Case& c : cases) {
        const Toast t{QUuid::createUuid(), c.freed, c.failures};
        EXPECT_EQ(ToastView::headline(t), c.headline);
        EXPECT_EQ(ToastView::failureLine(t), c.failureLine);
        EXPECT_EQ(ToastView::symbolName(t), c.symbol);
    }
}

TEST(RootView, SidebarChoosesThePaneAndKeepsItWhenTheSelectionIsCleared) {
    FakeState fake;
    AppState state(fake.services);
    RootView root(state, quietServices());
    QtPicture::save(root, QStringLiteral("Views/RootView/home"), QSize(1280, 820));
    EXPECT_EQ(shownPaneTitle(root), QStringLiteral("Resumen"));

    // Home is already shown, so it comes last; that way each click in the loop is a real change of
    // pane.
    for (Pane pane : {Pane::map, Pane::clean, Pane::apps, Pane::activity, Pane::performance, Pane::home}) {
        clickRow(*root.sidebar(), pane);
        EXPECT_EQ(state.section(), pane);
        EXPECT_EQ(shownPaneTitle(root), title(pane));
    }
    clickRow(*root.sidebar(), Pane::map);
    // A ctrl-click on the chosen row empties the list's selection; the pane stays chosen and shown.
    clickRow(*root.sidebar(), Pane::map, Qt::ControlModifier);
    EXPECT_EQ(state.section(), Pane::map);
    // The row is selected again after the click that cleared it, so the highlight and the state's
    // section cannot drift apart.
    EXPECT_TRUE(row(*root.sidebar(), Pane::map)->isSelected());
    EXPECT_EQ(shownPaneTitle(root), QStringLiteral("Mapa"));
    QtPicture::save(root, QStringLiteral("Views/RootView/map-empty-pane"));

    // Chosen from elsewhere (a recommendation): the sidebar follows.
    state.setSection(Pane::apps);
    EXPECT_TRUE(row(*root.sidebar(), Pane::apps)->isSelected());
    EXPECT_EQ(shownPaneTitle(root), QStringLiteral("Apps"));
}

TEST(RootView, ReturningToAPaneStartsItsLocalStateAfresh) {
    FakeState fake;
    AppState state(fake.services);
    // Counts the factory's calls, which tells a rebuilt view from one that was kept and shown
    // again.
    int made = 0;
    RootViewServices services = quietServices();
    services.panes = [&made](Pane pane, AppState&, QWidget* parent) -> QWidget* {
        ++made;
        auto* filter = new QLineEdit(parent); // a pane keeping a filter of its own
        filter->setObjectName(rawValue(pane));
        return filter;
    };
    RootView root(state, services);
    root.show();
    // A QPointer turns null when its widget is destroyed, which is how the test sees later that
    // the first view has gone.
    QPointer<QLineEdit> home = qobject_cast<QLineEdit*>(root.paneView());
    ASSERT_TRUE(home);
    home->setText(QStringLiteral("caché"));
    state.setSection(Pane::map);
    state.setSection(Pane::map); // the same pane again makes nothing new
    EXPECT_EQ(root.paneView()->objectName(), QStringLiteral("map"));
    state.setSection(Pane::home);
    // Waits because the old view may be destroyed only once the event loop runs, after setSection
    // has returned.
    EXPECT_TRUE(waitUntil([&] { return home.isNull(); })); // the old view is gone
    auto* again = qobject_cast<QLineEdit*>(root.paneView());
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->text().isEmpty());
    // Home at construction, map once, then home again make 3. The repeated switch to the map adds
    // none.
    EXPECT_EQ(made, 3);
}

TEST(RootView, BadgesFollowTheMapMarksAndTheCleanSelection) {
    // The category is selected by default and holds 4096 + 8192 = 12288 bytes, so a scan leaves
    // something selected without any click.
    FakeState fake(true, {fakeCategory("caches", true, {fileItem("/x/a", 4096), fileItem("/x/b", 8192)})});
    AppState state(fake.services);
    RootView root(state, quietServices());
    root.show();
    // Before a scan there are no marks and no selected bytes, so no row has a badge yet.
    for (Pane pane : allPanes)
        EXPECT_EQ(root.sidebar()->shownBadge(pane), std::nullopt);

    state.map()->scan();
    ASSERT_TRUE(waitUntil([&] { return state.map()->root() != nullptr; }));
    // Marks the first three files directly under the root and skips folders. The fake tree must
    // hold at least three such files, which the assertion after the loop checks.
    int marked = 0;
    for (FileNode* child : state.map()->root()->children)
        if (!child->isDirectory && marked < 3) state.map()->toggleMark(child), ++marked;
    ASSERT_EQ(marked, 3);
    EXPECT_EQ(root.sidebar()->shownBadge(Pane::map), QStringLiteral("3"));

    state.clean()->scan();
    // Both conditions are needed: a scan that is not running may simply not have delivered yet,
    // and the selected total shows that it has.
    ASSERT_TRUE(
        waitUntil([&] { return !state.clean()->isScanning() && state.clean()->totalSelected() > 0; }));
    EXPECT_EQ(root.sidebar()->shownBadge(Pane::clean), bytes(state.clean()->totalSelected()));
    for (Pane pane : {Pane::home, Pane::apps, Pane::activity, Pane::performance})
        EXPECT_EQ(root.sidebar()->shownBadge(pane), std::nullopt);
    QtPicture::save(*root.sidebar(), QStringLiteral("Views/RootView/sidebar-badges"), QSize(230, 820));

    // The category was fully selected, so one toggle takes the total to zero and the badge must
    // go, not read zero bytes.
    state.clean()->toggle(state.clean()->categories().front()); // all selected -> none
    EXPECT_EQ(root.sidebar()->shownBadge(Pane::clean), std::nullopt);
}

TEST(RootView, DiskCardShowsFiguresAndTheFreedLineOnceSomethingWasFreed) {
    FakeState fake;
    *fake.disk = DiskInfo{1'000'000'000'000, 251'000'000'000}; // 74.9 % full
    // Works on a copy of the services so that the toast's time can be set before the state is
    // built. At 60 seconds it does not expire in the middle of the checks.
    AppStateServices services = fake.services;
    services.toastMilliseconds = 60'000;
    AppState state(services);
    RootView root(state, quietServices());
    // isVisible is true only when the ancestors are shown too, so the window must be up before the
    // freed line's visibility means anything.
    root.show();
    auto* figures = root.findChild<QLabel*>(QStringLiteral("diskFigures"));
    auto* freed = root.findChild<QLabel*>(QStringLiteral("freedToday"));
    ASSERT_TRUE(figures && freed);
    EXPECT_EQ(figures->text(), DiskCard::figures(*fake.disk));
    EXPECT_FALSE(freed->isVisible());
    QtPicture::save(*root.sidebar()->diskCard(), QStringLiteral("Views/RootView/disk-card-accent"),
                    QSize(206, 70));

    *fake.disk = DiskInfo{1'000'000'000'000, 50'000'000'000}; // 95 % full
    // The report is what makes the card read the disk again: the new figures were put in the fake
    // just above, and the label must match them afterwards.
    state.report(0, 0);                                       // nothing freed: still no line
    EXPECT_FALSE(freed->isVisible());
    EXPECT_EQ(figures->text(), DiskCard::figures(*fake.disk));
    state.report(1'500'000'000, 0);
    EXPECT_TRUE(freed->isVisible());
    EXPECT_EQ(freed->text(), QStringLiteral("Liberado hoy: ") + bytes(1'500'000'000));
    // A report that frees nothing must neither hide the line nor reset the day's amount.
    state.report(0, 1);
    EXPECT_EQ(freed->text(), QStringLiteral("Liberado hoy: ") + bytes(1'500'000'000));
    QtPicture::save(*root.sidebar()->diskCard(), QStringLiteral("Views/RootView/disk-card-red-freed"),
                    QSize(206, 90));
}

TEST(RootView, FullDiskAccessCardShowsWhileAccessIsMissing) {
    FakeState fake(false);
    AppState state(fake.services);
    // Set before the root view exists, so the view finds nothing to offer when it is first shown.
    state.setShowPermissions(false); // the sheet is another test's
    int settings = 0;
    RootView root(state, quietServices(&settings));
    QtPicture::render(root, QSize(1280, 820));
    QWidget* card = root.sidebar()->fullDiskAccessCard();
    EXPECT_TRUE(card->isVisible());
    QtPicture::save(root, QStringLiteral("Views/RootView/full-disk-access-card"));

    card->findChild<QPushButton*>(QStringLiteral("openSettings"))->click();
    EXPECT_EQ(settings, 1);
    auto* check = card->findChild<QPushButton*>(QStringLiteral("check"));
    check->click(); // still no access: only the figures are read again
    EXPECT_TRUE(card->isVisible());
    // grantedFrom is the number of the first probe call that answers with access. Taking it from
    // the current count makes the very next check succeed, however many probes came before.
    fake.probe->grantedFrom = fake.probe->calls + 1;
    // One successful check has to update both the state and the card, with no restart and no
    // sheet.
    check->click();
    EXPECT_TRUE(state.hasFullDiskAccess());
    EXPECT_FALSE(card->isVisible());
    EXPECT_FALSE(root.permissionSheet());
}

TEST(RootView, ToastSlidesInOverThePaneIsReplacedInPlaceAndLeaves) {
    FakeState fake;
    AppStateServices services = fake.services;
    services.toastMilliseconds = 5000; // long enough for the slide even on a busy machine
    AppState state(services);
    RootView root(state, quietServices());
    QtPicture::render(root, QSize(1280, 820));
    ToastView* toast = root.toastView();
    EXPECT_FALSE(toast->isVisible());

    state.report(0, 0);
    ASSERT_TRUE(toast->isVisible());
    EXPECT_EQ(toast->findChild<QLabel*>(QStringLiteral("toastHeadline"))->text(),
              QStringLiteral("Nada que liberar"));
    // With no failures the second label is hidden, not left as a blank line.
    EXPECT_FALSE(toast->findChild<QLabel*>(QStringLiteral("toastFailures"))->isVisible());
    // 12 is the toast's resting position, so reaching it means the slide is over and the geometry
    // below can be measured.
    ASSERT_TRUE(waitUntil([&] { return toast->y() == 12; }, 2000));
    EXPECT_GE(toast->width(), toast->sizeHint().width()); // the whole text fits
    // QRect's centre is a whole number, so odd and even widths may differ by one pixel.
    EXPECT_NEAR(toast->geometry().center().x(), root.paneView()->geometry().center().x(), 1);
    QtPicture::save(root, QStringLiteral("Views/RootView/toast-nothing-freed"));

    // Each report makes a toast with its own id, while the widget stays the same. Comparing ids
    // shows that the content was replaced.
    const QUuid first = toast->toast()->id;
    state.report(2'048'000, 2);
    EXPECT_NE(toast->toast()->id, first);
    // Read straight after the report with no wait in between: a replacement that slid in again
    // would already have left 12.
    EXPECT_EQ(toast->y(), 12); // in place
    EXPECT_EQ(toast->findChild<QLabel*>(QStringLiteral("toastHeadline"))->text(),
              bytes(2'048'000) + " liberados");
    EXPECT_EQ(toast->findChild<QLabel*>(QStringLiteral("toastFailures"))->text(),
              QStringLiteral("2 elementos no se pudieron borrar"));
    spin(300);
    QtPicture::save(root, QStringLiteral("Views/RootView/toast-freed-with-failures"));

    // The limit is three times the toast's 5 seconds, which leaves room for it to slide out on a
    // slow machine.
    EXPECT_TRUE(waitUntil([&] { return !toast->isVisible(); }, 15000));
    EXPECT_FALSE(state.toast());
}

// A running window with no disk access, for the permission sheet's tests. Members are destroyed in
// reverse order, so the view goes before the state it refers to and before the counter and the
// fake. The view's services hold the address of the counter, so a run must stay where it was
// built.
struct SheetRun {
    FakeState fake{false};
    int settings = 0;
    std::unique_ptr<AppState> state;
    std::unique_ptr<RootView> root;

    explicit SheetRun(int pollMs) {
        state = std::make_unique<AppState>(fake.services);
        root = std::make_unique<RootView>(*state, quietServices(&settings, pollMs));
        root->resize(1280, 820);
        root->show();
    }
    // Null until the sheet has been made, so tests wait for it before using it. The pointer does
    // not own the sheet, which may be destroyed when it closes.
    PermissionSheet* sheet() const { return root->permissionSheet(); }
};

TEST(PermissionSheet, OpensAtLaunchWithoutAccessAndShowsItsSteps) {
    // A poll interval of one minute keeps periodic checks out of the test.
    SheetRun run(60'000);
    ASSERT_TRUE(waitUntil([&] { return run.sheet() && run.sheet()->isVisible(); }));
    PermissionSheet* sheet = run.sheet();
    EXPECT_EQ(sheet->width(), 440);
    // As tall as its lines at that width: no loose space between the parts.
    EXPECT_EQ(sheet->height(), sheet->heightForWidth(440));
    QStringList steps;
    // The labels are collected in child order, so the comparison below checks the order of the
    // steps as well as their words.
    for (auto* l : sheet->findChildren<QLabel*>(QStringLiteral("stepText"))) {
        // The second step marks a word with asterisks, which would appear literally if the label
        // were plain text.
        EXPECT_EQ(l->textFormat(), Qt::MarkdownText);
        steps << l->text();
    }
    EXPECT_EQ(steps, (QStringList{"Pulsa «Abrir Ajustes».", "Activa **Quon** en Acceso total al disco.",
                                  "Vuelve aquí: Quon lo detecta solo."}));
    QtPicture::save(*sheet, QStringLiteral("Views/RootView/permission-sheet"), sheet->size());
    QtPicture::save(QtPicture::renderWithSheet(*run.root, *sheet),
                    QStringLiteral("Views/RootView/main-with-permission-sheet"));
}

TEST(PermissionSheet, ClosesItselfWhenTheThirdCheckFindsAccess) {
    SheetRun run(40);
    run.fake.probe->grantedFrom = 4; // launch is call 1, then checks 1, 2 and 3
    ASSERT_TRUE(waitUntil([&] { return run.sheet() && run.sheet()->isVisible(); }));
    // Closing may destroy the sheet, so it is held by a QPointer and a null one counts as closed.
    QPointer<PermissionSheet> sheet = run.sheet();
    ASSERT_TRUE(waitUntil([&] { return !sheet || !sheet->isVisible(); }, 3000));
    // 200 ms is five poll intervals of 40 ms, so a timer left running would push the count past 4.
    spin(200); // no check after the sheet has gone
    EXPECT_EQ(run.fake.probe->calls, 4);
    EXPECT_FALSE(run.state->showPermissions());
    EXPECT_TRUE(run.state->hasFullDiskAccess());
    EXPECT_FALSE(run.root->sidebar()->fullDiskAccessCard()->isVisible());
}

TEST(PermissionSheet, NotNowAndEscapeCloseWithOneLastCheckWhileSettingsKeepItOpen) {
    enum class Press { notNow, escape, openSettings, returnKey };
    struct Case {
        Press press;
        bool closes;
        int settings;
    };
    // Return acts as the sheet's default button and so behaves like the settings button: it opens
    // the settings once and leaves the sheet up. Not now and Escape close it without opening them.
    const Case cases[] = {{Press::notNow, true, 0},
                          {Press::escape, true, 0},
                          {Press::openSettings, false, 1},
                          {Press::returnKey, false, 1}};
    for (const Case& c : cases) {
        // Each press gets a fresh window, because a sheet that has been closed is not offered a
        // second time.
        SheetRun run(60'000); // the first check stays pending
        ASSERT_TRUE(waitUntil([&] { return run.sheet() && run.sheet()->isVisible(); }));
        QPointer<PermissionSheet> sheet = run.sheet();
        // Taken once the sheet is visible, so the probe made at launch is already counted and only
        // the press can add to it.
        const int before = run.fake.probe->calls;
        switch (c.press) {
        case Press::notNow:
            sheet->findChild<QPushButton*>(QStringLiteral("notNow"))->click();
            break;
        case Press::escape:
            QTest::keyClick(sheet.data(), Qt::Key_Escape);
            break;
        case Press::openSettings:
            sheet->findChild<QPushButton*>(QStringLiteral("openSettings"))->click();
            break;
        case Press::returnKey:
            QTest::keyClick(sheet.data(), Qt::Key_Return);
            break;
        }
        spin(50);
        EXPECT_EQ(run.settings, c.settings) << int(c.press);
        if (c.closes) {
            EXPECT_TRUE(!sheet || !sheet->isVisible()) << int(c.press);
            EXPECT_EQ(run.fake.probe->calls, before + 1) << int(c.press); // exactly one more probe
            EXPECT_FALSE(run.state->showPermissions());
            // The last check still found no access, so the sidebar card takes over as the way to
            // grant it.
            EXPECT_TRUE(run.root->sidebar()->fullDiskAccessCard()->isVisible());
            // Showing the window is what offers the sheet at first, so hiding and showing it again
            // would bring it back if the refusal were not remembered.
            run.root->hide();
            run.root->show(); // not offered again this run
            spin(50);
            EXPECT_FALSE(run.root->permissionSheet() && run.root->permissionSheet()->isVisible());
        } else {
            EXPECT_TRUE(sheet && sheet->isVisible()) << int(c.press);
            EXPECT_EQ(run.fake.probe->calls, before) << int(c.press);
            EXPECT_TRUE(run.state->showPermissions());
        }
    }
}

// Return reaches the shown pane's default action whenever the window is active, wherever the focus is:
// after the permission sheet has closed (or when there is none) and after a click in the sidebar.
TEST(RootView, ReturnPressesThePanesDefaultActionOnceWhereverTheFocusIs) {
    for (const bool access : {false, true}) {
        // The scan lambda is copied along with its category; a shared counter makes the copies add
        // to the same number.
        auto scans = std::make_shared<int>(0);
        FakeState fake(access, {fakeCategory("a", true, [scans] {
                           ++*scans;
                           return std::vector<CleanItem>{fileItem("/h/a", 4096)};
                       })});
        AppState state(fake.services);
        // The pane factory is left unset, so the real panes are built, with the default buttons
        // that this test presses.
        RootViewServices views;
        views.openSettings = [] {};
        views.permissionPollMilliseconds = 60'000;
        RootView root(state, views);
        root.resize(960, 620);
        root.show();
        root.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
        // Sends the key where the system would: to the focused widget, or to the active window if
        // nothing has focus. The assertion inside leaves only the lambda, not the test.
        auto pressReturn = [] {
            QWidget* target =
                QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
            ASSERT_NE(target, nullptr);
            QTest::keyClick(target, Qt::Key_Return);
        };
        if (!access) {
            ASSERT_TRUE(
                waitUntil([&] { return root.permissionSheet() && root.permissionSheet()->isVisible(); }));
            pressReturn(); // the sheet's own default, "Abrir Ajustes": the pane behind it stays untouched
            EXPECT_FALSE(state.clean()->hasScanned());
            root.permissionSheet()->findChild<QPushButton*>(QStringLiteral("notNow"))->click();
            // The key goes to whatever is active, so the main window must be active again before
            // the next press, or Return could miss it.
            ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &root; }));
        }
        pressReturn(); // "Analizar el Mac"
        // Waits for the whole analysis as well as the clean scan, so that nothing from this press
        // is still running when the next pane is opened.
        ASSERT_TRUE(waitUntil([&] { return state.clean()->hasScanned() && !state.isAnalyzing(); }));
        EXPECT_EQ(*scans, 1) << access;

        clickRow(*root.sidebar(), Pane::map);
        // The click leaves the focus on the sidebar's list, so the next Return starts there and
        // must still reach the pane's button.
        EXPECT_EQ(QApplication::focusWidget(), root.sidebar()->list());
        pressReturn(); // "Analizar carpeta de inicio"
        spin(50);
        // One root recorded so far in the run: the press scanned one folder, and did so once.
        EXPECT_EQ(fake.scannedRoots->size(), 1u) << access;

        clickRow(*root.sidebar(), Pane::clean);
        ASSERT_TRUE(waitUntil([&] { return !state.clean()->isScanning(); }));
        pressReturn(); // "Limpiar": the confirmation opens, and Return there is its "Cancelar"
        QMessageBox* box = nullptr;
        // The press above has to return while the question is open for this wait to be reached, so
        // the box must not be run as a blocking dialog inside the key event.
        ASSERT_TRUE(waitUntil([&] {
            box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            return box != nullptr;
        }));
        // The box is now the active window, so this Return is sent to it and not to the pane
        // behind.
        pressReturn();
        spin(50);
        EXPECT_FALSE(state.toast()) << "Return in the question never cleans";
        EXPECT_EQ(*scans, 1) << "Return started no other scan";
        QtPicture::save(root, access ? QStringLiteral("Views/RootView/keyboard-clean-no-sheet")
                                     : QStringLiteral("Views/RootView/keyboard-clean-after-sheet"));
    }
}

// The notice sits under the pane's title bar: it hides none of its controls (the map's scope menu among
// them), at the smallest window and at a large one.
TEST(RootView, TheToastHidesNoControlOfThePanesTitleBar) {
    for (const QSize size : {QSize(960, 620), QSize(1600, 1000)}) {
        FakeState fake(true);
        AppState state(fake.services);
        // The panes stay at their default here too, because the test measures the real map's title
        // bar.
        RootViewServices views;
        views.openSettings = [] {};
        RootView root(state, views);
        root.resize(size);
        root.show();
        state.map()->scan();
        ASSERT_TRUE(waitUntil([&] { return state.map()->root() && !state.map()->isScanning(); }));
        // Reported on the home pane; the user switches to the map while it still slides in.
        state.report(8192, 0);
        // A third of the slide's duration leaves the toast still moving when the pane changes, so
        // its target has to be worked out again on the way.
        spin(Animation::emphasis().durationMs() / 3);
        state.setSection(Pane::map);
        auto* map = qobject_cast<MapView*>(root.paneView());
        ASSERT_NE(map, nullptr);
        // A full slide plus 150 ms of slack, so the rectangles are measured at rest.
        spin(Animation::emphasis().durationMs() + 150);
        ASSERT_TRUE(map->scopeMenu()->isVisible());
        // The toast and the controls have different parents; global coordinates make their
        // rectangles comparable.
        const QRect toast(root.toastView()->mapToGlobal(QPoint(0, 0)), root.toastView()->size());
        ASSERT_TRUE(root.toastView()->isVisible());
        int checked = 0;
        for (auto* header : map->findChildren<PaneHeader*>())
            for (auto* control : header->findChildren<QAbstractButton*>()) {
                // A hidden control may keep an old geometry that says nothing about what the toast
                // covers.
                if (!control->isVisible()) continue;
                const QRect r(control->mapToGlobal(QPoint(0, 0)), control->size());
                EXPECT_FALSE(toast.intersects(r))
                    << control->objectName().toStdString() << " at " << size.width();
                ++checked;
            }
        // Without this the loop would also pass if it found no header or no visible button.
        EXPECT_GT(checked, 0);
        // Checked on its own as well, so the menu is covered whether or not the loop reaches it as
        // a button.
        const QRect scope(map->scopeMenu()->mapToGlobal(QPoint(0, 0)), map->scopeMenu()->size());
        EXPECT_FALSE(toast.intersects(scope));
        // Centred on the map's own title bar, not on the column with the inspector beside it.
        const QWidget* bar = map->scopeMenu()->parentWidget();
        // Climbs from the menu to the title bar that encloses it and ends with null if there is
        // none.
        while (bar && !qobject_cast<const PaneHeader*>(bar))
            bar = bar->parentWidget();
        ASSERT_NE(bar, nullptr);
        const QRect band(bar->mapToGlobal(QPoint(0, 0)), bar->size());
        EXPECT_LE(std::abs(toast.center().x() - band.center().x()), 1) << size.width();
        // QRect's bottom is the last row inside, so 1 is added to step below the bar before the
        // gap of 12. A bar at 0 that is 52 high has its bottom at 51, which puts the toast at 64.
        EXPECT_EQ(toast.top(), band.bottom() + 1 + 12) << size.width();
        QtPicture::save(root, QStringLiteral("Views/RootView/toast-over-map-%1").arg(size.width()));
    }
}

} // namespace
