// The performance pane and its two pages over a fake system: what they show for the model's values, their
// menus and alerts, what each control asks of the model, and pictures.
#include "Views/Performance/PerformanceView.h"

#include "App/Models/AppState.h"
#include "App/Models/AppsModel.h"
#include "App/Models/PerformanceModel.h"
#include "Views/Common/Form.h"
#include "Views/Common/Springs.h"
#include "Views/Performance/BackgroundAppsPage.h"
#include "Views/Performance/PerformanceWidgets.h"
#include "Views/Performance/PrivacyPage.h"
#include "support/FakeState.h"
#include "support/PerformanceFakes.h"
#include "support/QtAlive.h"
#include "support/QtPicture.h"
#include "support/QtWait.h"
#include "support/TempTree.h"

#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

// GoogleTest finds this by argument-dependent lookup, so it has to sit in the global namespace
// like QString. In the unnamed namespace below it would not be found, and failures would not print
// readable text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

QString q(const char* s) {
    return QString::fromUtf8(s);
}

// What the views asked outside the program.
struct Outside {
    std::vector<std::string> revealed, copied;
    int loginItems = 0;
    // An empty optional records a request for the privacy settings as a whole, with no particular
    // pane.
    std::vector<std::optional<std::string>> privacyPanes;
    // The closures point back to this object, so it must stay in place and outlive the view that
    // uses them. The tests see to that by declaring the fixture before the view.
    PerformanceActions actions() {
        PerformanceActions a;
        a.reveal = [this](const std::string& p) { revealed.push_back(p); };
        a.copy = [this](const std::string& p) { copied.push_back(p); };
        a.openLoginItemsSettings = [this] { ++loginItems; };
        a.openPrivacySettings = [this](const std::optional<std::string>& pane) {
            privacyPanes.push_back(pane);
        };
        return a;
    }
};

// Holds one fake system and the state built on it. Members are destroyed in reverse order, so the
// state goes before the fake it was built from.
struct Fixture {
    TempTree tree;
    // Shared because the engines get a share as well, while the test goes on changing its values
    // and holding its calls.
    std::shared_ptr<FakeSystem> system = std::make_shared<FakeSystem>();
    // The loading closure keeps its own share of this counter, so it can count whenever it is
    // called.
    std::shared_ptr<int> appLoads = std::make_shared<int>(0);
    std::unique_ptr<FakeState> fake;
    std::unique_ptr<AppState> state;
    Outside outside;

    explicit Fixture(bool access = true) {
        fake = std::make_unique<FakeState>(access);
        fake->services.performance = system->engines(system);
        fake->services.apps.load = [loads = appLoads] {
            ++*loads;
            InstalledApp a;
            a.url = "/Applications/Here.app";
            a.name = "Here";
            return std::vector<InstalledApp>{a};
        };
        // Built last, once the performance engines and the app loader have been replaced.
        state = std::make_unique<AppState>(fake->services);
    }
    PerformanceModel& model() { return *state->performance(); }
    void load() {
        // Starts the read and waits until it ends. The background list is not part of this wait;
        // tests that need it call loadBackground themselves.
        model().load();
        ASSERT_TRUE(waitUntil([&] { return !model().isLoading(); }));
    }
};

template <class W = QWidget> W* part(QWidget* parent, const QString& name) {
    return liveChild<W>(parent, name);
}

bool shown(QWidget* parent, const QString& name) {
    return liveChild(parent, name) != nullptr;
}

QString labelText(QWidget* parent, const QString& name) {
    auto* label = part<QLabel>(parent, name);
    return label ? label->text() : QStringLiteral("<none>");
}

// As a void helper it can use ASSERT, which on failure returns from here and lets the calling test
// go on.
void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// The menu as lines: "—" for a divider, "Title >" for a submenu followed by its entries indented.
std::vector<QString> lines(QMenu* menu, const QString& indent = {}) {
    std::vector<QString> out;
    for (QAction* a : menu->actions()) {
        // Separators are tested first because they are actions as well, and would otherwise be
        // listed by their text.
        if (a->isSeparator()) {
            out.push_back(indent + QStringLiteral("—"));
        } else if (a->menu()) {
            out.push_back(indent + a->text() + QStringLiteral(" >"));
            for (const auto& l : lines(a->menu(), indent + QStringLiteral("  ")))
                out.push_back(l);
        } else {
            out.push_back(indent + a->text());
        }
    }
    return out;
}

// Finds the match number nth, counted from 0. For nth = 1 the first match sees 1, lowers it to 0
// and is passed over, and the second is returned. A submenu gets its own copy of the count, so
// matches inside it do not lower the count outside.
QAction* entry(QMenu* menu, const QString& text, int nth = 0) {
    for (QAction* a : menu->actions()) {
        if (a->text() == text && nth-- == 0) return a;
        if (a->menu())
            if (QAction* inner = entry(a->menu(), text, nth)) return inner;
    }
    return nullptr;
}

void picture(QWidget& view, const QString& name, QSize size) {
    (void)QtPicture::render(view, size);
    // The first rendering can start animations. Waiting for their length plus 100 ms lets them
    // end, so the saved picture shows the settled state.
    spin(Animation::snappyUI().durationMs() + 100);
    EXPECT_FALSE(QtPicture::save(view, name, size).isEmpty()) << name.toStdString();
}

// Three items that differ in scope, enabled and loaded state. Tests rely on the order, as
// items()[2] is Sync, and on Sync being off and without a program.
std::vector<LaunchItem> launchFixture() {
    auto daemon = launchItem("/Library/LaunchDaemons/com.acme.helper.plist", "com.acme.helper", true, true,
                             LaunchItem::Scope::daemon);
    daemon.name = "Acme Helper";
    auto agent = launchItem("/Library/LaunchAgents/com.acme.updater.plist", "com.acme.updater", true, false,
                            LaunchItem::Scope::agent);
    agent.name = "Acme Updater";
    auto mine = launchItem("/home/u/Library/LaunchAgents/org.sync.plist", "org.sync", false, false);
    mine.name = "Sync";
    mine.program.clear();
    return {daemon, agent, mine};
}

} // namespace

// Follows the first visit: one read with a progress row, then the rows and their details, then
// what does and does not cause another read.
TEST(PerformanceView, FirstVisitReadsOnceThenShowsTheLaunchItems) {
    Fixture p;
    p.system->items = launchFixture();
    // The hold is set before the view is shown. Otherwise the read could finish before the
    // progress row is looked at.
    p.system->hold("loadItems");
    PerformanceView view(*p.state, nullptr, p.outside.actions());
    view.resize(900, 900);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return p.system->count("loadItems") == 1; }));
    EXPECT_TRUE(shown(&view, "searching")); // a read runs and nothing is listed yet
    picture(view, "Performance/pane-searching", {900, 700});
    p.system->release("loadItems");
    ASSERT_TRUE(waitUntil([&] { return !p.model().isLoading(); }));
    EXPECT_FALSE(shown(&view, "searching"));
    // The replacement gives "2 ítems de inicio activos": the daemon and the agent are enabled,
    // Sync is not.
    EXPECT_EQ(part<PaneHeader>(&view, {})->subtitle(), q("1 ítems de inicio activos").replace("1", "2"));

    auto* daemon = part(&view, "launch:/Library/LaunchDaemons/com.acme.helper.plist");
    auto* agent = part(&view, "launch:/Library/LaunchAgents/com.acme.updater.plist");
    auto* mine = part(&view, "launch:/home/u/Library/LaunchAgents/org.sync.plist");
    ASSERT_TRUE(daemon && agent && mine);
    // The lock marks the daemon, whose changes need a password; the user-scope row and the agent's
    // row have a plain switch.
    EXPECT_TRUE(shown(daemon, "lock"));
    EXPECT_FALSE(shown(agent, "lock"));
    EXPECT_EQ(labelText(daemon, "running"), q("En marcha"));
    EXPECT_FALSE(shown(agent, "running")); // enabled but not loaded
    // The tooltip names what a click would do, not the present state, so an enabled item offers
    // "Desactivar".
    EXPECT_EQ(part(daemon, "switch")->toolTip(), q("Desactivar"));
    EXPECT_EQ(part(mine, "switch")->toolTip(), q("Activar"));
    EXPECT_EQ(mine->toolTip(),
              Form::plainToolTip(q("/home/u/Library/LaunchAgents/org.sync.plist"))); // no program
    // The label may shorten what it draws to fit the width, so the check reads its full text.
    EXPECT_EQ(part<ElidedLabel>(daemon, "scope")->fullText(), q("Sistema · com.acme.helper"));
    picture(view, "Performance/pane", {900, 1000});

    // Coming back with items listed reads nothing; "Actualizar" does, without the progress row.
    view.hide();
    view.show();
    // Nothing should happen here, so there is no condition to wait for. The short spin gives an
    // unwanted read the time to start before the count is checked.
    spin(30);
    EXPECT_EQ(p.system->count("loadItems"), 1u);
    p.system->hold("loadItems");
    click(part(&view, "refresh"));
    ASSERT_TRUE(waitUntil([&] { return p.system->count("loadItems") == 2; }));
    EXPECT_FALSE(shown(&view, "searching"));
    click(part(&view, "refresh")); // enabled while reading; the model ignores it
    p.system->release("loadItems");
    ASSERT_TRUE(waitUntil([&] { return !p.model().isLoading(); }));
    // Still two calls: the second click on the button arrived while the read was held and started
    // nothing.
    EXPECT_EQ(p.system->count("loadItems"), 2u);

    click(part(&view, "loginItemsLink"));
    EXPECT_EQ(p.outside.loginItems, 1);
}

// Takes one item through its controls: the switch, the menu's actions, then deletion, first
// cancelled and then confirmed.
TEST(PerformanceView, SwitchMenuAndDeleteAlert) {
    Fixture p;
    p.system->items = launchFixture();
    // The model is loaded before the view exists, so the rows can be looked up right after it is
    // shown, with no wait.
    p.load();
    PerformanceView view(*p.state, nullptr, p.outside.actions());
    view.resize(900, 900);
    view.show();
    const QString mineName = "launch:/home/u/Library/LaunchAgents/org.sync.plist";

    // The switch asks; it changes only when the model has applied the change.
    p.system->hold("setEnabled");
    click(part(part(&view, mineName), "switch"));
    ASSERT_TRUE(waitUntil([&] { return p.system->count("setEnabled:org.sync=on") == 1; }));
    // The call has been made but is held, so the switch must still show the old state.
    EXPECT_FALSE(part<Switch>(part(&view, mineName), "switch")->isOn());
    p.system->release("setEnabled");
    // The row is looked up by name again after the change, because the one clicked before may have
    // been replaced.
    ASSERT_TRUE(waitUntil([&] { return p.model().items()[2].isEnabled; }));
    EXPECT_TRUE(part<Switch>(part(&view, mineName), "switch")->isOn());
    EXPECT_EQ(labelText(part(&view, mineName), "running"), q("En marcha"));

    auto* daemon =
        qobject_cast<LaunchItemRow*>(part(&view, "launch:/Library/LaunchDaemons/com.acme.helper.plist"));
    ASSERT_NE(daemon, nullptr);
    QMenu* menu = daemon->contextMenu();
    // The daemon has a program and so offers to copy its path. The same menu for Sync, further
    // down, lacks that entry.
    EXPECT_EQ(lines(menu), (std::vector<QString>{q("Mostrar en Finder"), q("Copiar ruta del programa"),
                                                 q("—"), q("Eliminar…")}));
    entry(menu, q("Copiar ruta del programa"))->trigger();
    entry(menu, q("Mostrar en Finder"))->trigger();
    EXPECT_EQ(p.outside.copied, std::vector<std::string>{"/usr/bin/com.acme.helper"});
    EXPECT_EQ(p.outside.revealed, std::vector<std::string>{"/Library/LaunchDaemons/com.acme.helper.plist"});
    delete menu;
    auto* mine = qobject_cast<LaunchItemRow*>(part(&view, mineName));
    menu = mine->contextMenu();
    EXPECT_EQ(lines(menu), (std::vector<QString>{q("Mostrar en Finder"), q("—"), q("Eliminar…")}));

    // "Eliminar…": the alert names the item between the quotes; cancelling removes nothing.
    entry(menu, q("Eliminar…"))->trigger();
    delete menu;
    ASSERT_NE(view.confirmation(), nullptr);
    // The view remembers the item waiting for an answer. Cancelling and confirming must both clear
    // it, as the later checks show.
    EXPECT_EQ(view.removing()->url, "/home/u/Library/LaunchAgents/org.sync.plist");
    EXPECT_EQ(view.confirmation()->text(), q("¿Eliminar «Sync»?"));
    EXPECT_EQ(
        view.confirmation()->informativeText(),
        q("Se para el servicio y se borra su archivo de configuración. Si la app lo necesita, puede volver "
          "a crearlo. Para no tocar nada, mejor desactívalo."));
    (void)QtPicture::save(*view.confirmation(), "Performance/delete-alert");
    view.confirmation()->findChild<QPushButton*>("cancel")->click();
    // Gives a removal started by mistake the time to reach the fake system before its calls are
    // counted.
    spin(30);
    EXPECT_FALSE(view.removing().has_value());
    EXPECT_EQ(p.system->count("removeItem"), 0u);

    menu = qobject_cast<LaunchItemRow*>(part(&view, mineName))->contextMenu();
    entry(menu, q("Eliminar…"))->trigger();
    delete menu;
    view.confirmation()->findChild<QPushButton*>("confirm")->click();
    ASSERT_TRUE(waitUntil([&] { return p.model().items().size() == 2; }));
    // The recorded entry carries the item's label, which shows that the confirmed item, and no
    // other, was removed.
    EXPECT_EQ(p.system->callList().back(), "removeItem:org.sync");
    EXPECT_FALSE(shown(&view, mineName));
    EXPECT_FALSE(view.removing().has_value());
}

// Checks the maintenance rows before the snapshot count is known, while a task runs, and after one
// fails and one succeeds.
TEST(PerformanceView, MaintenanceRows) {
    Fixture p;
    p.system->snapshots = 4;
    // A failing status with two lines of output. The row is expected to show the last line that
    // has text, "last line", despite the line break after it.
    p.system->shellResult = {1, "first\nlast line\n"};
    PerformanceView view(*p.state, nullptr, p.outside.actions());
    view.resize(900, 1000);
    // The view has not been shown yet, so the count is unknown and the row has its plain
    // description. The same row is read again after the count arrives, so it has to update in
    // place.
    auto* snapshots = part(&view, "task:snapshots");
    ASSERT_NE(snapshots, nullptr);
    EXPECT_EQ(labelText(snapshots, "detail"),
              q("Copias de Time Machine guardadas en el disco. Pueden ocupar varios GB."));
    view.show();
    ASSERT_TRUE(waitUntil([&] { return p.model().snapshotCount().has_value(); }));
    EXPECT_EQ(labelText(snapshots, "detail"), q("4 instantáneas en el disco. Copias de Time Machine "
                                                "guardadas en el disco. Pueden ocupar varios GB."));
    EXPECT_TRUE(shown(snapshots, "lock"));
    EXPECT_EQ(labelText(part(&view, "task:spotlight"), "caution"),
              q("Spotlight tardará un rato en volver a indexar todo."));

    // A running task: its button is the spinner and disabled, the others stay usable.
    p.system->hold("shell");
    auto* fonts = part(&view, "task:fonts");
    click(part(fonts, "run"));
    // Checked right after the click, with no wait: the model must mark the task as running before
    // the command ends.
    ASSERT_TRUE(p.model().running().contains("fonts"));
    EXPECT_FALSE(part<QPushButton>(fonts, "run")->isEnabled());
    EXPECT_TRUE(part<QPushButton>(fonts, "run")->text().isEmpty());
    EXPECT_TRUE(part<QPushButton>(part(&view, "task:dock"), "run")->isEnabled());
    EXPECT_TRUE(part(&view, "refresh")->isEnabled());
    picture(view, "Performance/maintenance-running", {900, 1000});
    p.system->release("shell");
    ASSERT_TRUE(waitUntil([&] { return p.model().outcomes().contains("fonts"); }));
    EXPECT_TRUE(part<QPushButton>(fonts, "run")->isEnabled());
    EXPECT_EQ(labelText(fonts, "outcomeText"), q("last line"));

    // From here the administrator's command succeeds and no snapshots remain, so the task's end
    // must lead to a new count.
    p.system->adminOK = true;
    p.system->snapshots = 0;
    click(part(snapshots, "run"));
    // Waiting for 0, where the model held 4 before, proves that the count was read again after the
    // task.
    ASSERT_TRUE(waitUntil([&] { return p.model().snapshotCount() == 0; }));
    EXPECT_EQ(labelText(snapshots, "outcomeText"), q("Hecho"));
    EXPECT_EQ(labelText(snapshots, "detail"), q("No hay instantáneas locales ahora mismo."));
    picture(view, "Performance/maintenance-outcomes", {900, 1000});
}

// Runs without disk access and starts with empty lists, then fills them and follows the links into
// both pages and back.
TEST(PerformanceView, PageLinksAndTheirSummaries) {
    Fixture p(false);
    PerformanceView view(*p.state, nullptr, p.outside.actions());
    view.resize(900, 900);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return p.model().snapshotCount().has_value(); }));
    // These two pointers are used before and after the lists change, so the rows must update their
    // text and warning in place.
    auto* background = part<PageRow>(&view, "backgroundLink");
    auto* privacy = part<PageRow>(&view, "privacyLink");
    EXPECT_EQ(background->detail(), q("Apps que macOS deja trabajar en segundo plano"));
    EXPECT_EQ(privacy->detail(), q("Necesita Acceso total al disco"));
    EXPECT_FALSE(background->warning());

    // One app that is allowed but gone, and one client that is denied and gone, so both links have
    // a reason to warn.
    p.system->background = {backgroundApp("1", "Gone", p.tree.path("gone.app"))};
    p.system->privacy = {privacyClient("com.gone", {{"kTCCServiceCamera", false}})};
    p.model().loadBackground();
    p.load();
    // load() waits for the launch items' read; the background list is read on its own and needs
    // its own wait.
    ASSERT_TRUE(waitUntil([&] { return p.model().backgroundLoaded() == true; }));
    EXPECT_EQ(background->detail(), q("1 de 1 permitidas · 1 ya no instalada"));
    EXPECT_TRUE(background->warning());
    // Access is still false, but with a client listed the counts replace the request for access.
    EXPECT_EQ(privacy->detail(), q("1 apps con permisos · 1 con permisos denegados · 1 sin app"));
    EXPECT_TRUE(privacy->warning());

    click(privacy->findChild<RowButton*>());
    // The path lists the pages opened above the pane. One push gives one entry, and the back
    // button must leave it empty.
    ASSERT_EQ(view.path(), std::vector<PerformanceView::Page>{PerformanceView::Page::privacy});
    EXPECT_NE(qobject_cast<PrivacyPage*>(view.currentPage()), nullptr);
    click(part(view.currentPage(), "back"));
    EXPECT_TRUE(view.path().empty());
    click(background->findChild<RowButton*>());
    EXPECT_NE(qobject_cast<BackgroundAppsPage*>(view.currentPage()), nullptr);
}

// Walks the background page through its states: unread, reading, listed and cleared, with the
// alert between the last two.
TEST(PerformanceView, BackgroundPage) {
    Fixture p;
    const std::string here = p.tree.folder("Applications/Here.app");
    // One installed app, one switched off and one whose bundle is missing, so each kind of row
    // appears once.
    auto installed = backgroundApp("A-1", "Here", here);
    installed.developer = "Acme";
    auto off = backgroundApp("B-2", "Quiet", p.tree.folder("Applications/Quiet.app"), false);
    auto gone = backgroundApp("C-3", "Gone", p.tree.path("Applications/Gone.app"));
    p.system->background = {installed, off, gone};
    PerformanceView view(*p.state, nullptr, p.outside.actions());
    view.resize(900, 800);
    view.show();
    view.push(PerformanceView::Page::background);
    auto* page = qobject_cast<BackgroundAppsPage*>(view.currentPage());
    ASSERT_NE(page, nullptr);

    // Before any read: the read prompt with its button, the footer, no rows and no orphan line.
    ASSERT_NE(part(page, "readList"), nullptr);
    EXPECT_FALSE(shown(page, "background:A-1"));
    EXPECT_FALSE(shown(page, "orphanLine"));
    picture(view, "Performance/background-unread", {900, 600});
    // Held so that the reading state can be seen after the click; the next checks run at once,
    // before any result arrives.
    p.system->hold("loadBackground");
    click(part(page, "readList"));
    EXPECT_FALSE(shown(page, "readList")); // the spinner in its place: no second read
    EXPECT_TRUE(shown(page, "reading"));
    p.system->release("loadBackground");
    // The value is an optional, so the comparison with true is false for "not read yet" as well as
    // for "not read successfully".
    ASSERT_TRUE(waitUntil([&] { return p.model().backgroundLoaded() == true; }));
    EXPECT_FALSE(shown(page, "readPrompt"));
    EXPECT_FALSE(shown(page, "statusSection"));

    auto* row = qobject_cast<BackgroundAppRow*>(part(page, "background:A-1"));
    auto* orphan = qobject_cast<BackgroundAppRow*>(part(page, "background:C-3"));
    ASSERT_TRUE(row && orphan);
    EXPECT_EQ(part<ElidedLabel>(row, "subtitle")->fullText(), q("Acme"));
    EXPECT_EQ(labelText(row, "status"), q("Permitida"));
    // This app exists on disk, so its status comes from the enabled flag alone and it is not
    // counted as an orphan.
    EXPECT_EQ(labelText(part(page, "background:B-2"), "status"), q("Desactivada"));
    EXPECT_EQ(part<ElidedLabel>(orphan, "subtitle")->fullText(), q("Ya no está instalada"));
    EXPECT_TRUE(shown(page, "orphanLine"));
    EXPECT_EQ(labelText(page, "orphanText"), q("1 de una app que ya no está instalada"));
    picture(view, "Performance/background", {900, 600});

    EXPECT_EQ(lines(orphan->menu()),
              (std::vector<QString>{q("Quitar de la lista…"), q("Cambiar en Ajustes…")}));
    QMenu* menu = row->menu();
    EXPECT_EQ(lines(menu), (std::vector<QString>{q("Cambiar en Ajustes…"), q("Mostrar en Finder"), q("—"),
                                                 q("Desinstalar…")}));
    entry(menu, q("Mostrar en Finder"))->trigger();
    entry(menu, q("Cambiar en Ajustes…"))->trigger();
    // The row's menu passes the bundle's path on for revealing, while the settings entry opens the
    // login items.
    EXPECT_EQ(p.outside.revealed, std::vector<std::string>{here});
    EXPECT_EQ(p.outside.loginItems, 1);

    // "Quitar de la lista…" asks first; cancelling clears nothing.
    entry(orphan->menu(), q("Quitar de la lista…"))->trigger();
    ASSERT_NE(page->confirmation(), nullptr);
    EXPECT_EQ(page->confirmation()->text(), q("¿Quitar las apps que ya no existen?"));
    (void)QtPicture::save(*page->confirmation(), "Performance/background-alert");
    page->confirmation()->findChild<QPushButton*>("cancel")->click();
    // The cancelled alert must not reach the fake system, even after events have been processed
    // for a moment.
    spin(30);
    EXPECT_EQ(p.system->count("resetBackground"), 0u);

    p.system->hold("resetBackground");
    // The orphan line's button leads to the same alert as the orphan's own menu entry.
    click(part(page, "clearList"));
    page->confirmation()->findChild<QPushButton*>("confirm")->click();
    // The reset is held, so the model is still busy when its button is checked; a second click
    // must not be possible.
    ASSERT_TRUE(p.model().resettingBackground());
    EXPECT_FALSE(part<QPushButton>(page, "clearList")->isEnabled());
    p.system->release("resetBackground");
    ASSERT_TRUE(waitUntil([&] { return p.model().backgroundResetPending(); }));
    EXPECT_TRUE(shown(page, "resetNote"));
    EXPECT_FALSE(shown(page, "readList")); // the read button does not come back
    EXPECT_FALSE(shown(page, "background:A-1"));
    picture(view, "Performance/background-cleared", {900, 500});
}

// Checks that uninstalling from this page goes to the apps pane, filters it by the app's name, and
// loads the app list when needed.
TEST(PerformanceView, UninstallFromTheBackgroundPageOpensTheAppsPaneWithTheSearch) {
    // Both paths must end with one read: with a list already loaded that read happened in the
    // setup, without one it is started by the menu entry.
    for (const bool loadedBefore : {false, true}) {
        Fixture p;
        p.system->background = {backgroundApp("A-1", "Here", p.tree.folder("Here.app"))};
        if (loadedBefore) {
            p.state->apps()->load();
            ASSERT_TRUE(waitUntil([&] { return !p.state->apps()->apps().empty(); }));
        }
        p.model().loadBackground();
        ASSERT_TRUE(waitUntil([&] { return p.model().backgroundLoaded() == true; }));
        BackgroundAppsPage page(*p.state, p.outside.actions(), {});
        page.resize(800, 500);
        page.show();
        auto* row = qobject_cast<BackgroundAppRow*>(part(&page, "background:A-1"));
        ASSERT_NE(row, nullptr);
        entry(row->menu(), q("Desinstalar…"))->trigger();
        EXPECT_EQ(p.state->apps()->query(), q("Here"));
        EXPECT_EQ(p.state->section(), Pane::apps);
        ASSERT_TRUE(waitUntil([&] { return !p.state->apps()->isLoading(); }));
        EXPECT_EQ(*p.appLoads, 1) << "the list is read only when none is loaded";
    }
}

// Checks the privacy page's rows, menus, filter and removals. The later steps build on the earlier
// ones: each removal changes the list that the next step reads.
TEST(PerformanceView, PrivacyPage) {
    Fixture p;
    // The program is a real file inside the bundle, so its menu has both things to reveal: the
    // program and the bundle around it.
    const std::string program = p.tree.write("Tools.app/Contents/MacOS/tool", "x");
    const std::string bundle = p.tree.path("Tools.app");
    // The six clients cover several denied and allowed grants, one service listed twice, one
    // allowed grant, a gone app, a program inside a bundle and a missing program.
    p.system->privacy = {
        privacyClient(
            "com.three",
            {{"kTCCServiceCamera", true}, {"kTCCServiceAddressBook", false}, {"kTCCServiceCalendar", true}},
            p.tree.folder("Three.app")),
        privacyClient("com.twice", {{"kTCCServiceCamera", true}, {"kTCCServiceCamera", false}},
                      p.tree.folder("Twice.app")),
        privacyClient("com.allowed", {{"kTCCServiceMicrophone", true}}, p.tree.folder("Allowed.app")),
        privacyClient("com.gone", {{"kTCCServiceMicrophone", true}}),
        privacyClient(program, {{"kTCCServiceSystemPolicyAllFiles", true}}, bundle),
        privacyClient(p.tree.path("bin/missing"), {{"kTCCServiceCamera", false}}),
    };
    p.load();
    PrivacyPage page(*p.state, p.outside.actions(), {});
    page.resize(900, 900);
    page.show();

    EXPECT_EQ(page.rows().size(), 6u);
    EXPECT_TRUE(shown(&page, "orphanSection"));
    // Both com.gone and the missing program show "Sin app", but a path cannot be removed from
    // here, so the line counts 1.
    EXPECT_EQ(labelText(&page, "orphanText"), q("1 entrada de apps que ya no están instaladas"));
    auto* twice = part(&page, "client:com.twice");
    EXPECT_EQ(labelText(twice, "grants"), q("Cámara · Cámara (denegado)"));
    EXPECT_EQ(labelText(part(&page, "client:com.gone"), "badge"), q("Sin app"));
    auto* missing = part(&page, QString::fromStdString("client:" + p.tree.path("bin/missing")));
    EXPECT_EQ(labelText(missing, "badge"), q("Sin app"));
    EXPECT_EQ(
        labelText(missing, "hint"),
        q("Programa suelto: sólo se quita con − en Ajustes. Está denegado, así que no tiene acceso a nada."));
    picture(page, "Performance/privacy", {900, 900});

    // Menus: the settings entries in code-point order, each service once; a path client's own entries.
    auto* three = qobject_cast<PrivacyClientRow*>(part(&page, "client:com.three"));
    EXPECT_EQ(
        lines(three->menu()),
        (std::vector<QString>{q("Quitar todos los permisos…"), q("Quitar sólo los denegados"),
                              q("Quitar un permiso >"), q("  Cámara"), q("  Contactos"), q("  Calendarios"),
                              q("—"), q("Abrir «Calendarios» en Ajustes"), q("Abrir «Contactos» en Ajustes"),
                              q("Abrir «Cámara» en Ajustes"), q("Mostrar en Finder")}));
    EXPECT_EQ(three->menuButton()->toolTip(), q("Quitar permisos"));
    // The removal submenu lists "Cámara" twice, once for each grant, while the settings entry for
    // it appears once.
    EXPECT_EQ(lines(qobject_cast<PrivacyClientRow*>(twice)->menu()),
              (std::vector<QString>{q("Quitar todos los permisos…"), q("Quitar sólo los denegados"),
                                    q("Quitar un permiso >"), q("  Cámara"), q("  Cámara"), q("—"),
                                    q("Abrir «Cámara» en Ajustes"), q("Mostrar en Finder")}));
    auto* tool = qobject_cast<PrivacyClientRow*>(part(&page, QString::fromStdString("client:" + program)));
    QMenu* menu = tool->menu();
    EXPECT_EQ(lines(menu),
              (std::vector<QString>{q("Quitar en Ajustes («Acceso total al disco»)…"), q("Copiar ruta"),
                                    q("Mostrar en Finder"), q("Mostrar en Finder")}));
    EXPECT_EQ(tool->menuButton()->toolTip(),
              q("macOS sólo deja quitar esta entrada con el botón − de Ajustes"));
    // Both entries have the same text, so they are chosen by position: 0 is the program, 1 the
    // bundle. The recorded paths below confirm that order.
    entry(menu, q("Mostrar en Finder"), 0)->trigger();
    entry(menu, q("Mostrar en Finder"), 1)->trigger();
    entry(menu, q("Copiar ruta"))->trigger();
    entry(menu, q("Quitar en Ajustes («Acceso total al disco»)…"))->trigger();
    EXPECT_EQ(p.outside.revealed, (std::vector<std::string>{program, bundle}));
    EXPECT_EQ(p.outside.copied, std::vector<std::string>{program});
    EXPECT_EQ(p.outside.privacyPanes, (std::vector<std::optional<std::string>>{"Privacy_AllFiles"}));
    EXPECT_EQ(
        lines(qobject_cast<PrivacyClientRow*>(missing)->menu()),
        (std::vector<QString>{q("Quitar en Ajustes («Cámara»)…"), q("Copiar ruta")})); // no file: no reveal
    click(part(&page, "privacySettings"));
    // The page's own settings button names no pane, unlike a client's menu entry, which names the
    // pane of its service.
    EXPECT_EQ(p.outside.privacyPanes.back(), std::nullopt);

    // The filter: an application with only allowed grants goes; denied and gone ones stay.
    click(part(&page, q("segment:Denegados o sin app")));
    EXPECT_EQ(page.filter(), PerformanceTexts::Filter::unused);
    // Of the six clients, com.allowed and the program inside the bundle drop out, which leaves
    // com.three, com.twice, com.gone and the missing program.
    EXPECT_EQ(page.rows().size(), 4u);
    EXPECT_FALSE(shown(&page, "client:com.allowed"));
    EXPECT_FALSE(shown(&page, QString::fromStdString("client:" + program))); // has its app, nothing denied
    picture(page, "Performance/privacy-unused", {900, 800});
    // Back to the full list for the removals that follow. com.three was listed under both filters,
    // and its row is used again below.
    page.setFilter(PerformanceTexts::Filter::all);

    // Removing all after the alert; cancelling removes nothing.
    entry(three->menu(), q("Quitar todos los permisos…"))->trigger();
    ASSERT_NE(three->confirmation(), nullptr);
    EXPECT_EQ(three->confirmation()->text(), q("¿Quitar los permisos de «Three»?"));
    EXPECT_EQ(three->confirmation()->informativeText(),
              q("Si la app vuelve a necesitarlos, macOS te los pedirá otra vez."));
    (void)QtPicture::save(*three->confirmation(), "Performance/privacy-alert");
    three->confirmation()->findChild<QPushButton*>("cancel")->click();
    spin(30);
    EXPECT_EQ(p.system->count("resetPrivacy"), 0u);
    EXPECT_FALSE(three->confirming());

    // Removing just the denied permissions runs without an alert, so the call can be awaited
    // straight after the trigger.
    entry(three->menu(), q("Quitar sólo los denegados"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return p.system->count("resetPrivacy") == 1; }));
    EXPECT_EQ(p.system->callList().back(), "resetPrivacy:com.three kTCCServiceAddressBook");
    // Contacts was the one denied grant of three, so Camera and Calendars remain.
    ASSERT_TRUE(waitUntil([&] { return p.model().privacy()[0].grants.size() == 2; }));
    // The row is looked up again because the change of its grants may have replaced it.
    three = qobject_cast<PrivacyClientRow*>(part(&page, "client:com.three"));
    EXPECT_EQ(labelText(three, "grants"), q("Cámara · Calendarios"));
    entry(three->menu(), q("Quitar todos los permisos…"))->trigger();
    three->confirmation()->findChild<QPushButton*>("confirm")->click();
    ASSERT_TRUE(waitUntil([&] { return part(&page, "client:com.three") == nullptr; }));
    // The two grants left go out in one call, in the order the client lists them.
    EXPECT_EQ(p.system->callList().back(), "resetPrivacy:com.three kTCCServiceCamera kTCCServiceCalendar");

    // "Quitar todas" goes at once, disabled while it runs; the section goes with the last removable orphan.
    p.system->hold("resetPrivacy");
    // Held so that the disabled button can be seen; this removal covers the orphans with a bundle
    // identifier.
    click(part(&page, "removeOrphans"));
    EXPECT_FALSE(part<QPushButton>(&page, "removeOrphans")->isEnabled());
    p.system->release("resetPrivacy");
    ASSERT_TRUE(waitUntil([&] { return !p.model().resettingPrivacy(); }));
    EXPECT_EQ(p.system->callList().back(), "resetPrivacy:com.gone kTCCServiceMicrophone");
    EXPECT_FALSE(shown(&page, "orphanSection"));
    // The missing program is still listed although the orphan section is gone, because it could
    // not be removed from here.
    EXPECT_TRUE(shown(&page, QString::fromStdString("client:" + p.tree.path("bin/missing"))));
}

// With and without access, the page shows its text for an empty list before and after a read, but
// not during one. Which text depends on the access.
TEST(PerformanceView, PrivacyPageWhenNothingIsListed) {
    for (const bool access : {true, false}) {
        Fixture p(access);
        // The hold keeps the model loading long enough to see that the text has gone.
        p.system->hold("loadItems");
        PrivacyPage page(*p.state, p.outside.actions(), {});
        page.resize(800, 500);
        page.show();
        EXPECT_EQ(labelText(&page, "empty"), PerformanceTexts::privacyEmpty(access));
        p.model().load();
        EXPECT_FALSE(shown(&page, "empty")) << "nothing while loading";
        p.system->release("loadItems");
        ASSERT_TRUE(waitUntil([&] { return !p.model().isLoading(); }));
        EXPECT_TRUE(shown(&page, "empty"));
        EXPECT_EQ(labelText(&page, "empty"), PerformanceTexts::privacyEmpty(access));
        EXPECT_FALSE(shown(&page, "orphanSection"));
        if (!access) picture(page, "Performance/privacy-no-access", {800, 400});
    }
}

// Labels, paths and service names come from other programs, so markup and "&" in them must appear
// as plain characters in labels, tooltips and menus.
TEST(PerformanceView, OutsideTextIsShownAsWritten) {
    Fixture p;
    auto item = launchItem("/L/<b>x</b>.plist", "<b>bold</b>", true, true);
    item.name = "<i>name</i>";
    item.program = "<img src=x>&y";
    p.system->items = {item};
    p.system->privacy = {privacyClient("com.a", {{"kTCCServiceA&B", true}}, "/Applications/A.app")};
    p.load();
    PerformanceView view(*p.state, nullptr, p.outside.actions());
    view.resize(900, 700);
    view.show();
    auto* row = part(&view, "launch:/L/<b>x</b>.plist");
    ASSERT_NE(row, nullptr);
    // With Qt's automatic format a name such as "<i>name</i>" would be drawn in italics, so the
    // labels must be set to plain text.
    EXPECT_EQ(part<QLabel>(row, "name")->textFormat(), Qt::PlainText);
    EXPECT_EQ(part<QLabel>(row, "scope")->textFormat(), Qt::PlainText);
    // The tooltip is rich text, so the program's characters are escaped: "<" becomes "&lt;" and
    // "&" becomes "&amp;". The surrounding paragraph style keeps the spaces as written.
    EXPECT_EQ(row->toolTip(), q("<p style='white-space:pre'>&lt;img src=x&gt;&amp;y</p>"));
    view.push(PerformanceView::Page::privacy);
    auto* client = qobject_cast<PrivacyClientRow*>(part(view.currentPage(), "client:com.a"));
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(lines(client->menu()).back(), q("Mostrar en Finder"));
    // With one allowed grant the menu is: 0 remove all, 1 divider, 2 settings, 3 reveal. Qt takes
    // a single "&" in a menu text as a shortcut mark, so it is doubled.
    EXPECT_EQ(lines(client->menu())[2], q("Abrir «A&&B» en Ajustes")); // "&" shown, not a shortcut mark
}
