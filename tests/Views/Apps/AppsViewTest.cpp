// The apps pane: its texts and enabled rule, the list over a fake model (loading, search, sort, selection,
// keyboard), the detail with its removal rows and confirmation, and an uninstall on a fixture home.
#include "Views/Apps/AppsView.h"
#include "App/Models/AppState.h"
#include "App/Models/AppsModel.h"
#include "App/Models/Services.h"
#include "Core/Format.h"
#include "Views/Apps/AppsTexts.h"
#include "Views/Common/Controls.h"
#include "Views/Common/Form.h"
#include "Views/Common/Springs.h"
#include "Views/Shell/Panes.h"
#include "support/AppBundle.h"
#include "support/CleanFakes.h"
#include "support/FakeHome.h"
#include "support/QtPicture.h"
#include "support/QtWait.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <set>

// Texts in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;
using Sort = AppsModel::Sort;
using Names = std::vector<std::string>;

// The fake dates are counted back from this fixed instant, and services() and viewServices() hand
// it out as the clock. Texts such as "Usada ayer" therefore do not depend on the day the tests
// run.
const Clock::time_point now = Clock::from_time_t(1'750'000'000); // mid-June 2025

// Expected sizes go through the program's own formatter, so these tests do not break when its
// format changes.
QString bytes(int64_t n) {
    return QString::fromStdString(Bytes::string(n));
}

// The name is the last path component less its final four characters: "/Applications/Writer.app"
// gives "Writer". The url therefore has to end in ".app".
InstalledApp app(const std::string& url, std::optional<Clock::time_point> lastUsed = std::nullopt,
                 std::optional<std::string> id = std::nullopt) {
    InstalledApp a;
    a.url = url;
    a.name = Path::lastComponent(url).substr(0, Path::lastComponent(url).size() - 4);
    a.bundleID = std::move(id);
    a.lastUsed = lastUsed;
    return a;
}

// A leftover as the search makes it: named after the Library folder it was found in.
CleanItem leftover(const std::string& path, const std::string& folder, int64_t size) {
    // fileItem supplies the path and size. The name is then replaced by the folder's, because the
    // rows pick their symbol and label by it: "Caches" becomes "Cachés".
    CleanItem item = fileItem(path, size);
    item.name = folder;
    item.detail = path;
    return item;
}

// The fake catalogue, sizes, leftover search and deleter behind the model. The workers touch it under the
// lock.
struct World {
    // Held for short reads and writes. The gates below are copied out under it and waited on after
    // it has been released.
    std::mutex mutex;
    std::vector<InstalledApp> catalogue;
    std::map<std::string, int64_t> sizes;
    // Keyed by the application's url, as are the gates that hold its search.
    std::map<std::string, std::vector<CleanItem>> leftovers;
    std::shared_ptr<Gate> loadGate;                           // holds the catalogue walk
    std::map<std::string, std::shared_ptr<Gate>> searchGates; // hold a bundle's leftover search
    std::shared_ptr<Gate> removeGate;                         // holds the deleter
    // One entry for each call of the deleter, with its paths in the order received, so a test can
    // tell one batch of three from three separate deletions.
    std::vector<Names> removals;
    // The paths that count as existing: the fake deleter erases from this set and exists() answers
    // from it.
    std::set<std::string> present;
    std::set<std::string> running;
    std::vector<std::string> revealed;
    // Atomic because load() counts the call before it takes the lock.
    std::atomic<int> loads = 0;
};

// Builds services that read and change the World and touch no real files. The callbacks hold it by
// shared_ptr, so a worker still inside one of them when a test ends does not lose it.
AppStateServices services(const std::shared_ptr<World>& w) {
    AppStateServices s;
    s.disk = [] { return DiskInfo{500'000'000'000, 120'000'000'000}; };
    s.refreshAccess = [] { return true; };
    s.apps.now = [] { return now; };
    s.apps.load = [w] {
        ++w->loads;
        // The gate is copied under the lock and waited on outside it. Waiting with the mutex held
        // would stop the other callbacks for as long as the gate is shut. The leftover search and
        // the deleter below follow the same pattern.
        std::shared_ptr<Gate> gate;
        {
            std::lock_guard lock(w->mutex);
            gate = w->loadGate;
        }
        if (gate) gate->wait();
        std::lock_guard lock(w->mutex);
        return w->catalogue;
    };
    s.apps.measure = [w](const std::string& path) {
        std::lock_guard lock(w->mutex);
        // A path without an entry measures as 0 bytes, which is different from not being measured:
        // Reader gets a size of zero, not an empty text.
        auto found = w->sizes.find(path);
        return found == w->sizes.end() ? int64_t(0) : found->second;
    };
    s.apps.leftovers = [w](const InstalledApp& a) {
        std::shared_ptr<Gate> gate;
        {
            std::lock_guard lock(w->mutex);
            if (auto g = w->searchGates.find(a.url); g != w->searchGates.end()) gate = g->second;
        }
        if (gate) gate->wait();
        std::lock_guard lock(w->mutex);
        // For an application without an entry, operator[] adds and returns an empty list, so the
        // search simply finds nothing. It changes the map, which is another reason to hold the
        // lock here.
        return w->leftovers[a.url];
    };
    // Reports success for every entry and adds up the sizes it was given as freed space, so
    // failures of a deletion are not covered by this fake.
    s.apps.remove = [w](const std::vector<DeletionEntry>& entries) {
        std::shared_ptr<Gate> gate;
        {
            std::lock_guard lock(w->mutex);
            gate = w->removeGate;
        }
        if (gate) gate->wait();
        std::lock_guard lock(w->mutex);
        DeletionResult result;
        Names paths;
        for (const auto& e : entries) {
            paths.push_back(e.url);
            w->present.erase(e.url);
            result.deleted.push_back(e.url);
            result.freed += e.size;
        }
        // Recorded last and under the lock, after the gate has been passed: while the gate is
        // shut, removals does not show the call.
        w->removals.push_back(paths);
        return result;
    };
    s.apps.exists = [w](const std::string& path) {
        std::lock_guard lock(w->mutex);
        return w->present.contains(path);
    };
    s.apps.quitInterval = 1ms;
    return s;
}

// The view's side of the same World: revealing a location is recorded and opens no file manager,
// and an application counts as running when its url is in the set.
AppsViewServices viewServices(const std::shared_ptr<World>& w) {
    AppsViewServices s;
    s.reveal = [w](const std::string& location) { w->revealed.push_back(location); };
    s.isRunning = [w](const InstalledApp& a) { return w->running.contains(a.url); };
    s.now = [] { return now; };
    return s;
}

// Writer (large, used yesterday, from the store), Reader (no size, no date) and Notes (small, used long ago).
std::shared_ptr<World> world() {
    auto w = std::make_shared<World>();
    InstalledApp writer = app("/Applications/Writer.app", now - 24h, "com.acme.writer");
    writer.version = "2.1";
    writer.isAppStore = true;
    // The catalogue comes in name order. The pane's first order, by size, is Writer, Notes,
    // Reader, so it cannot be the catalogue's order passed through.
    w->catalogue = {app("/Applications/Notes.app", now - 24h * 125, "com.acme.notes"),
                    app("/Applications/Reader.app"), writer};
    w->sizes = {{"/Applications/Writer.app", 40'000'000}, {"/Applications/Notes.app", 1'000'000}};
    // The order matters to tests that go by index: removalItems() puts the application first and
    // these after it, which makes the cache 1, the preferences 2 and the support folder 3.
    w->leftovers["/Applications/Writer.app"] = {
        leftover("/h/Library/Caches/com.acme.writer", "Caches", 300'000),
        leftover("/h/Library/Preferences/com.acme.writer.plist", "Preferences", 4096),
        leftover("/h/Library/Application Support/Writer", "Application Support", 2'000'000)};
    // Notes left one thing of each kind.
    w->leftovers["/Applications/Notes.app"] = {
        leftover("/h/Library/LaunchAgents/com.acme.notes.sync.plist", "LaunchAgents", 4096),
        leftover("/h/Library/Containers/com.acme.notes", "Containers", 900'000),
        leftover("/h/Library/Logs/Notes", "Logs", 12'288),
        leftover("/h/Library/WebKit/com.acme.notes", "WebKit", 40'960),
        leftover("/h/Library/Extensions/Notes", "Extensions", 8192),
        leftover("/h/Library/<img src=x>/Notes", "<img src=x>", 1)};
    // The leftovers of Notes are not listed as present; no test here goes through with
    // uninstalling it.
    for (const char* p : {"/Applications/Writer.app", "/Applications/Reader.app", "/Applications/Notes.app",
                          "/h/Library/Caches/com.acme.writer", "/h/Library/Preferences/com.acme.writer.plist",
                          "/h/Library/Application Support/Writer"})
        w->present.insert(p);
    return w;
}

// A label that is missing gives a text with its name in it, so the comparison fails with a
// readable message where a null pointer would end the run.
QString textOf(QWidget& root, const char* name) {
    auto* label = root.findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<none: %1>").arg(name);
}

// A role without data turns into an empty string, so a row that has no size or date reads as "".
std::vector<QString> column(const AppListModel& rows, int role) {
    std::vector<QString> out;
    for (int i = 0; i < rows.rowCount(); ++i)
        out.push_back(rows.index(i).data(role).toString());
    return out;
}

// A QPoint of (0, 0) is null and stands for the centre, so the top left corner cannot be asked
// for. The ASSERT leaves this helper alone; the calling test goes on after a null widget.
void click(QWidget* widget, QPoint at = {}) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
}

// Clicks the viewport at the row's place, so the selection goes through the list as it would for a
// user.
void clickRow(AppsView& view, int row) {
    const QRect place = view.list()->visualRect(view.rows()->index(row));
    click(view.list()->viewport(), place.center());
}

// The row shown for `id` (rows a rebuild replaced linger hidden until they are deleted).
RemovalRow* removalRow(QWidget& root, const std::string& id) {
    // The object name carries the item's id, which is its path here. Null if no visible row has
    // it.
    for (auto* row : root.findChildren<RemovalRow*>(QStringLiteral("removal:") + QString::fromStdString(id)))
        if (!row->isHidden()) return row;
    return nullptr;
}

// The rows of the removal list now; rows it replaced linger hidden until deleted.
int shownRows(QWidget& detail) {
    int shown = 0;
    // Rows just added to a visible pane are left out as well until the event loop has shown them,
    // so spin it before counting.
    for (auto* row : detail.findChildren<RemovalRow*>())
        if (!row->isHidden()) ++shown;
    return shown;
}

// Takes the number from the size widget and not its text, so it can be compared to the byte
// without going through the formatter.
int64_t total(QWidget& detail) {
    return detail.findChild<SizeText*>("removalSize")->bytes();
}

// Sends the enter or leave event straight to the widget, so the result does not depend on where
// the real pointer is.
void hover(QWidget* widget, bool inside) {
    if (inside) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget, &leave);
    }
}

// Saves a picture once the springs of sizes and circles have come to rest.
void picture(QWidget& view, const QString& name, QSize size = {960, 620}) {
    (void)QtPicture::render(view, size);
    // The wait is the spring's own length plus 100 ms, so it follows a change of
    // Animation::reflow().
    spin(Animation::reflow().durationMs() + 100);
    EXPECT_FALSE(QtPicture::save(view, name, size).isEmpty()) << name.toStdString();
}

// The pane on screen over the fake world, its list loaded.
struct Shown {
    // Declared in the order they depend on each other: the state is built from the World and the
    // view from the state, and they are destroyed the other way round.
    std::shared_ptr<World> w;
    AppState state;
    AppsView view;
    // Pass wait = false when the load gate is shut, because the sizes cannot arrive before it
    // opens and the wait would run into its timeout.
    explicit Shown(std::shared_ptr<World> fake, bool wait = true)
        : w(std::move(fake)), state(services(w)), view(state, viewServices(w)) {
        view.resize(960, 620);
        view.show();
        if (wait) loaded();
    }
    void loaded() {
        ASSERT_TRUE(waitUntil([&] { return state.apps()->sizesLoaded(); }));
    }
    AppsModel& model() { return *state.apps(); }
    // Selects through the model and returns when the leftover search is over, so removalItems() is
    // complete. With a search gate shut, call model().select() and wait in the test.
    void select(const std::string& id) {
        model().select(id);
        ASSERT_TRUE(waitUntil([&] { return !model().leftoversLoading(); }));
        spin(20); // rows added to a pane on screen show at the next turn of the event loop
    }
};

} // namespace

TEST(AppsTexts, ListTexts) {
    // While the list is loading the count is ignored: 12 is passed and does not appear in the
    // text.
    EXPECT_EQ(AppsTexts::subtitle(true, 12), "Buscando…");
    EXPECT_EQ(AppsTexts::subtitle(false, 0), "0 instaladas");
    EXPECT_EQ(AppsTexts::subtitle(false, 1), "1 instaladas") << "no singular form";
    EXPECT_EQ(AppsTexts::subtitle(false, 1234), "1234 instaladas");

    EXPECT_EQ(AppsTexts::sizeText(std::nullopt), "") << "not measured: no size at all";
    EXPECT_EQ(AppsTexts::sizeText(0), "0 KB");
    EXPECT_EQ(AppsTexts::sizeText(40'000'000), bytes(40'000'000));

    // Counted back from mid-June 2025, 125 days lands in February, four months earlier, and 400
    // days in May 2024, which is last year.
    const std::pair<std::optional<Clock::time_point>, QString> used[] = {
        {std::nullopt, ""},
        {now - 24h, "Usada ayer"},
        {now - 24h * 14, "Usada hace 2 semanas"},
        {now - 24h * 125, "Usada hace 4 meses"},
        {now - 24h * 400, "Usada el año pasado"},
    };
    for (const auto& [date, expected] : used)
        EXPECT_EQ(AppsTexts::usedText(date, now), expected);

    const std::pair<Sort, QString> tips[] = {{Sort::name, "Ordenar por nombre"},
                                             {Sort::size, "Ordenar por tamaño"},
                                             {Sort::lastUsed, "Ordenar por último uso"}};
    for (const auto& [sort, tip] : tips)
        EXPECT_EQ(AppsTexts::sortTooltip(sort), tip);
}

TEST(AppsTexts, DetailTextsTagsAndTheUninstallRule) {
    using Opt = std::optional<std::string>;
    // The dot between the parts appears when both are there; with one missing the other stands
    // alone, and with neither the line is empty.
    EXPECT_EQ(AppsTexts::versionLine(Opt("2.1"), Opt("com.acme.writer")), "Versión 2.1 · com.acme.writer");
    EXPECT_EQ(AppsTexts::versionLine(std::nullopt, Opt("com.acme.writer")), "com.acme.writer");
    EXPECT_EQ(AppsTexts::versionLine(Opt("2.1"), std::nullopt), "Versión 2.1");
    EXPECT_EQ(AppsTexts::versionLine(std::nullopt, std::nullopt), "");

    using Tags = std::vector<AppsTexts::Tag>;
    // The order is part of the result: the store tag comes before the one for a running
    // application.
    EXPECT_EQ(AppsTexts::tags(true, true),
              (Tags{{"App Store", NamedColor::blue}, {"Abierta", NamedColor::green}}));
    EXPECT_EQ(AppsTexts::tags(false, true), (Tags{{"Abierta", NamedColor::green}}));
    EXPECT_EQ(AppsTexts::tags(true, false), (Tags{{"App Store", NamedColor::blue}}));
    EXPECT_TRUE(AppsTexts::tags(false, false).empty());

    // The start of the path decides. A folder at any depth under /Applications may need the
    // password, while an Applications folder inside a home does not, though its path contains the
    // same word.
    const std::pair<std::string, QString> hints[] = {
        {"/Applications/Writer.app", "Puede pedirte la contraseña de administrador"},
        {"/Applications/Utilities/Tool.app", "Puede pedirte la contraseña de administrador"},
        {"/Users/u/Applications/Writer.app", "Se borrará para siempre"},
        {"/home/u/Applications/Writer.app", "Se borrará para siempre"},
    };
    for (const auto& [path, hint] : hints)
        EXPECT_EQ(AppsTexts::hint(path), hint) << path;

    const std::vector<CleanItem> rows{fileItem("/a", 1), fileItem("/b", 2), fileItem("/c", 3)};
    EXPECT_EQ(AppsTexts::chosenCount(rows, {}), 3);
    // Only excluded ids that belong to a row count. "/a" and "/c" leave "/b", so 1; taking the
    // size of the set from the number of rows would give 3 - 3 = 0.
    EXPECT_EQ(AppsTexts::chosenCount(rows, {"/a", "/c", "/elsewhere"}), 1);
    EXPECT_EQ(AppsTexts::chosenCount(rows, {"/a", "/b", "/c"}), 0);
    EXPECT_EQ(AppsTexts::chosenCount({}, {}), 0);

    struct Enabled {
        bool removing, searching;
        int chosen;
        bool enabled;
    };
    // The button needs all three conditions: no removal under way, no search under way and at
    // least one row ticked.
    const Enabled enabled[] = {
        {false, false, 1, true}, {false, false, 0, false}, {true, false, 3, false}, {false, true, 3, false}};
    for (const auto& e : enabled)
        EXPECT_EQ(AppsTexts::uninstallEnabled(e.removing, e.searching, e.chosen), e.enabled) << e.chosen;
}

TEST(AppsTexts, RemovalSymbolsAndLabelsByLibraryFolder) {
    struct Case {
        std::string name;
        QString symbol;
        NamedColor color;
        QString label;
    };
    const Case cases[] = {
        {"Preferences", "gearshape.fill", NamedColor::gray, "Preferencias"},
        {"Caches", "internaldrive.fill", NamedColor::teal, "Cachés"},
        {"Containers", "shippingbox.fill", NamedColor::brown, "Contenedor"},
        {"Group Containers", "shippingbox.fill", NamedColor::brown, "Contenedor compartido"},
        {"LaunchAgents", "bolt.fill", NamedColor::orange, "Arranque automático"},
        {"LaunchDaemons", "bolt.fill", NamedColor::orange, "Arranque automático"},
        {"PrivilegedHelperTools", "bolt.fill", NamedColor::orange, "Herramienta auxiliar"},
        {"Logs", "doc.text.fill", NamedColor::gray, "Registros"},
        {"HTTPStorages", "globe", NamedColor::blue, "Datos web"},
        {"WebKit", "globe", NamedColor::blue, "Datos web"},
        {"Cookies", "globe", NamedColor::blue, "Datos web"},
        {"Application Support", "folder.fill", NamedColor::indigo, "Datos de la app"},
        {"Saved Application State", "folder.fill", NamedColor::indigo, "Estado de ventanas"},
        {"Application Scripts", "folder.fill", NamedColor::indigo, "Scripts"},
        // Whole names, letter case kept: anything else is a folder named as itself.
        {"caches", "folder.fill", NamedColor::indigo, "caches"},
        {"Caches/Sub", "folder.fill", NamedColor::indigo, "Caches/Sub"},
        {"Extensions", "folder.fill", NamedColor::indigo, "Extensions"},
        {"", "folder.fill", NamedColor::indigo, ""},
    };
    // The second argument says that the row is the application itself; the label is then
    // "Aplicación" whatever the name, even for "Caches".
    for (const auto& c : cases) {
        EXPECT_EQ(AppsTexts::removalSymbol(c.name), std::pair(c.symbol, c.color)) << c.name;
        EXPECT_EQ(AppsTexts::removalLabel(c.name, false), c.label) << c.name;
        EXPECT_EQ(AppsTexts::removalLabel(c.name, true), "Aplicación") << c.name;
    }
}

TEST(AppsView, LoadingThenTheListWithItsRows) {
    auto w = world();
    // The gate has to be in place before the pane is built, because building it starts the load.
    // While it is shut the loading state holds still and can be inspected.
    w->loadGate = std::make_shared<Gate>();
    Shown pane(w, false);
    EXPECT_EQ(pane.view.header()->title(), "Apps");
    EXPECT_EQ(pane.view.header()->subtitle(), "Buscando…");
    EXPECT_TRUE(pane.view.findChild<Spinner*>("listSpinner")->isVisible());
    EXPECT_TRUE(pane.view.placeholder()->isVisible());
    EXPECT_EQ(textOf(*pane.view.placeholder(), "placeholderTitle"), "Selecciona una app");
    EXPECT_EQ(pane.view.searchField()->placeholderText(), "Buscar apps");
    picture(pane.view, "apps/loading");

    w->loadGate->open();
    pane.loaded();
    EXPECT_EQ(pane.view.header()->subtitle(), "3 instaladas");
    EXPECT_FALSE(pane.view.findChild<Spinner*>("listSpinner")->isVisible());
    // Sorted by size: the unmeasured Reader last; it shows no size and, without a date, only its name.
    const AppListModel& rows = *pane.view.rows();
    EXPECT_EQ(column(rows, Qt::DisplayRole), (std::vector<QString>{"Writer", "Notes", "Reader"}));
    EXPECT_EQ(column(rows, AppListModel::sizeRole),
              (std::vector<QString>{bytes(40'000'000), bytes(1'000'000), bytes(0)}))
        << "Reader was measured at 0 bytes";
    EXPECT_EQ(column(rows, AppListModel::usedRole),
              (std::vector<QString>{"Usada ayer", "Usada hace 4 meses", ""}));
    EXPECT_TRUE(pane.view.placeholder()->isVisible());
    picture(pane.view, "apps/loaded");
}

TEST(AppsView, ARowWithoutASizeYetShowsNone) {
    auto w = world();
    AppState state(services(w));
    // The list is given to the model before the view exists. The view then finds it filled and
    // starts no load, and with no load nothing is measured, so the sizes stay empty.
    state.apps()->setApps({app("/Applications/Reader.app"), app("/Applications/Notes.app", now - 24h)});
    AppsView view(state, viewServices(w));
    view.resize(960, 620);
    view.show();
    EXPECT_EQ(w->loads, 0) << "the list is not empty: no load";
    EXPECT_EQ(column(*view.rows(), AppListModel::sizeRole), (std::vector<QString>{"", ""}));
    EXPECT_EQ(column(*view.rows(), AppListModel::usedRole), (std::vector<QString>{"", "Usada ayer"}));
}

TEST(AppsView, AnEmptyCatalogueCountsZero) {
    // A World with no applications. sizesLoaded() has to turn true for an empty list too, or the
    // wait in Shown would time out.
    auto w = std::make_shared<World>();
    Shown pane(w);
    EXPECT_EQ(pane.view.header()->subtitle(), "0 instaladas");
    EXPECT_EQ(pane.view.rows()->rowCount(), 0);
    EXPECT_TRUE(pane.view.placeholder()->isVisible());
}

TEST(AppsView, SearchNarrowsTheListAndKeepsTheSelectedDetail) {
    Shown pane(world());
    // Row 0 is Writer, the largest.
    clickRow(pane.view, 0);
    ASSERT_EQ(pane.model().selection(), "/Applications/Writer.app");
    ASSERT_NE(pane.view.detail(), nullptr);

    // Typed in capitals to show that the search ignores case.
    QTest::keyClicks(pane.view.searchField(), "NOTES");
    EXPECT_EQ(pane.model().query(), "NOTES");
    EXPECT_EQ(column(*pane.view.rows(), Qt::DisplayRole), std::vector<QString>{"Notes"});
    EXPECT_TRUE(pane.view.list()->selectionModel()->selectedIndexes().isEmpty());
    EXPECT_EQ(pane.model().selection(), "/Applications/Writer.app") << "hiding the row is no new selection";
    ASSERT_NE(pane.view.detail(), nullptr);
    EXPECT_EQ(pane.view.detail()->app().name, "Writer");

    // keyClicks adds to what the field holds, so without clear() the query would be "NOTESzzz".
    pane.view.searchField()->clear();
    QTest::keyClicks(pane.view.searchField(), "zzz");
    EXPECT_EQ(pane.view.rows()->rowCount(), 0);
    EXPECT_EQ(pane.view.header()->subtitle(), "3 instaladas") << "the count is of all applications";
    // This time the query is emptied from the model's side: the field has to follow it, and the
    // highlight returns because the model kept its selection.
    pane.model().setQuery({});
    EXPECT_EQ(pane.view.searchField()->text(), "");
    EXPECT_EQ(pane.view.rows()->rowCount(), 3);
    EXPECT_EQ(pane.view.list()->selectionModel()->selectedIndexes().size(), 1)
        << "the row shows selected again";
    EXPECT_EQ(pane.model().selection(), "/Applications/Writer.app");
}

TEST(AppsView, TheSortMenuFollowsTheModel) {
    Shown pane(world());
    QToolButton* sort = pane.view.sortButton();
    EXPECT_EQ(sort->text(), "Ordenar");
    // Joins the names of the marked entries, so two marks at once would show up as "Nombre,Tamaño"
    // and fail the comparison.
    auto checked = [&] {
        QStringList names;
        for (QAction* a : sort->menu()->actions())
            if (a->isChecked()) names << a->text();
        return names.join(",");
    };
    // Entries that cannot be checked are passed over; the three sorts have to be there in this
    // order.
    QStringList choices;
    for (QAction* a : sort->menu()->actions())
        if (a->isCheckable()) choices << a->text();
    EXPECT_EQ(choices, (QStringList{"Nombre", "Tamaño", "Último uso"}));
    EXPECT_EQ(sort->toolTip(), "Ordenar por tamaño");
    EXPECT_EQ(checked(), "Tamaño");

    for (QAction* a : sort->menu()->actions())
        if (a->text() == "Nombre") a->trigger();
    EXPECT_EQ(pane.model().sort(), Sort::name);
    EXPECT_EQ(sort->toolTip(), "Ordenar por nombre");
    EXPECT_EQ(checked(), "Nombre");
    EXPECT_EQ(column(*pane.view.rows(), Qt::DisplayRole),
              (std::vector<QString>{"Notes", "Reader", "Writer"}));
    // Triggering a checkable action toggles it, so choosing the current sort a second time could
    // take its mark away while the sort stays the same.
    for (QAction* a : sort->menu()->actions())
        if (a->text() == "Nombre") a->trigger();
    EXPECT_EQ(checked(), "Nombre") << "choosing the current sort again keeps its mark";

    // Another pane sets the sort: the tooltip and the mark move with it.
    pane.state.showUnusedApps();
    EXPECT_EQ(sort->toolTip(), "Ordenar por último uso");
    EXPECT_EQ(checked(), "Último uso");
    // Longest unused first: Reader has no date and leads, then Notes at 125 days and Writer at
    // one.
    EXPECT_EQ(column(*pane.view.rows(), Qt::DisplayRole),
              (std::vector<QString>{"Reader", "Notes", "Writer"}));
}

TEST(AppsView, LeavingAndComingBackKeepsListAndSelectionWithoutLoading) {
    auto w = world();
    AppState state(services(w));
    state.setSection(::Pane::apps);
    // Makes a new pane widget from the state's current section, as opening it from the sidebar
    // would. The AppState stays the same from call to call, and that is where list and selection
    // must survive.
    auto shown = [&] {
        std::unique_ptr<QWidget> view(makePaneView(state.section(), state));
        view->resize(960, 620);
        view->show();
        return view;
    };
    auto first = shown();
    ASSERT_NE(qobject_cast<AppsView*>(first.get()), nullptr) << "the sidebar's apps entry opens this pane";
    ASSERT_TRUE(waitUntil([&] { return state.apps()->sizesLoaded(); }));
    clickRow(*static_cast<AppsView*>(first.get()), 1);
    EXPECT_EQ(state.apps()->selection(), "/Applications/Notes.app");
    // Destroys the first pane completely, so nothing the second one shows can come from the old
    // widget.
    first.reset();

    auto again = shown();
    auto* view = static_cast<AppsView*>(again.get());
    // Gives a second load time to begin, so that the count of 1 below means that none was started.
    spin(50);
    EXPECT_EQ(w->loads, 1);
    EXPECT_EQ(view->rows()->rowCount(), 3);
    ASSERT_NE(view->detail(), nullptr);
    EXPECT_EQ(view->detail()->app().name, "Notes");
    const auto selected = view->list()->selectionModel()->selectedIndexes();
    ASSERT_EQ(selected.size(), 1);
    // The highlight is restored from the model's selection: Notes is at row 1 in size order.
    EXPECT_EQ(selected.first().row(), 1);
}

TEST(AppsView, TheKeyboardMovesTheListAndPressesOnlyAnEnabledUninstall) {
    auto w = world();
    // Keeps the search for Notes unfinished, so that Return can be tried while uninstalling is
    // still disabled.
    auto hold = std::make_shared<Gate>();
    w->searchGates["/Applications/Notes.app"] = hold;
    Shown pane(w);
    pane.view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pane.view));

    // Tab from the search field reaches the sort menu, then the list.
    pane.view.searchField()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), pane.view.sortButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), pane.view.list());
    // The list takes the keyboard at its first row; the arrows select as they move.
    EXPECT_EQ(pane.view.list()->currentIndex().row(), 0);
    EXPECT_FALSE(pane.model().selection().has_value());
    // Taking the focus made row 0 current without selecting it, so the first Down goes to row 1,
    // which is Notes.
    QTest::keyClick(pane.view.list(), Qt::Key_Down);
    EXPECT_EQ(pane.model().selection(), "/Applications/Notes.app");
    QTest::keyClick(pane.view.list(), Qt::Key_Up);
    EXPECT_EQ(pane.model().selection(), "/Applications/Writer.app");
    QTest::keyClick(pane.view.list(), Qt::Key_Down);
    EXPECT_EQ(pane.model().selection(), "/Applications/Notes.app");
    ASSERT_NE(pane.view.detail(), nullptr);

    // Notes' leftovers are still being searched: Return does nothing.
    EXPECT_TRUE(pane.model().leftoversLoading());
    EXPECT_FALSE(pane.view.detail()->uninstallButton()->isEnabled());
    // Return in the list stands for pressing the uninstall button, so it has to respect the
    // button's disabled state and open no question.
    QTest::keyClick(pane.view.list(), Qt::Key_Return);
    EXPECT_EQ(pane.view.detail()->confirmation(), nullptr);
    hold->open();
    ASSERT_TRUE(waitUntil([&] { return !pane.model().leftoversLoading(); }));

    QTest::keyClick(pane.view.list(), Qt::Key_Return);
    // A QPointer turns null when the box is deleted, so the wait after Escape can accept either a
    // hidden box or a deleted one without touching freed memory.
    QPointer<QMessageBox> box = pane.view.detail()->confirmation();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(waitUntil([&] { return box->isVisible(); }));
    QTest::keyClick(box, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return box.isNull() || !box->isVisible(); }));
    spin(20);
    EXPECT_FALSE(pane.model().isRemoving());
    EXPECT_TRUE(w->removals.empty()) << "Escape cancels";
    pane.view.list()->setFocus();
    picture(pane.view, "apps/detail-kinds");
    // A folder named like markup is shown as the text it is.
    auto* odd = removalRow(*pane.view.detail(), "/h/Library/<img src=x>/Notes");
    ASSERT_NE(odd, nullptr);
    for (const char* name : {"label", "detail"})
        EXPECT_EQ(odd->findChild<QLabel*>(name)->textFormat(), Qt::PlainText) << name;
    // fullText() gives the whole label even when the row is too narrow to draw it in full.
    EXPECT_EQ(odd->findChild<ElidedLabel*>("label")->fullText(), "<img src=x>");

    // Typing a search and pressing Return never asks to uninstall.
    pane.view.searchField()->setFocus();
    QTest::keyClick(pane.view.searchField(), Qt::Key_Return);
    EXPECT_EQ(pane.view.detail()->confirmation(), nullptr);
}

TEST(AppsView, TabReachesEveryRowControlAndShowsIt) {
    Shown pane(world());
    pane.view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pane.view));
    pane.select("/Applications/Writer.app");
    AppDetail* detail = pane.view.detail();
    ASSERT_NE(detail, nullptr);

    pane.view.list()->setFocus();
    std::vector<QWidget*> reached;
    // Four rows with two controls each and the two buttons of the bottom bar make ten stops, so 24
    // presses leave room for what comes before them.
    for (int i = 0; i < 24; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.push_back(QApplication::focusWidget());
    }
    // Down the rows, each row's reveal button then its circle, then the bottom bar's two buttons.
    auto at = [&](QWidget* w) { return int(std::find(reached.begin(), reached.end(), w) - reached.begin()); };
    // Holds the press at which each expected control got the focus. One that was not reached gets
    // reached.size(), which the EXPECT_LT below turns into a failure.
    std::vector<int> order;
    for (const auto& item : pane.model().removalItems()) {
        RemovalRow* row = removalRow(*detail, item.id);
        ASSERT_NE(row, nullptr) << item.id;
        order.push_back(at(row->findChild<RevealButton*>("reveal")));
        order.push_back(at(row->findChild<QAbstractButton*>("check")));
    }
    order.push_back(at(detail->findChild<QPushButton*>("revealApp")));
    order.push_back(at(detail->uninstallButton()));
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_LT(order[i], int(reached.size())) << "control " << i << " is never reached";
        if (i > 0) {
            // Each control has to come exactly one press after the one before, so no other widget
            // may take the focus in between.
            EXPECT_EQ(order[i], order[i - 1] + 1) << "control " << i << " out of order";
        }
    }

    // The focused reveal button is drawn though the pointer is elsewhere; Space presses a focused circle.
    auto* row = removalRow(*detail, "/h/Library/Caches/com.acme.writer");
    auto* reveal = row->findChild<RevealButton*>("reveal");
    EXPECT_FALSE(reveal->isShown());
    reveal->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(reveal->isShown());
    auto* check = row->findChild<QAbstractButton*>("check");
    check->setFocus(Qt::TabFocusReason);
    // The circle starts ticked, so Space unticks it and the path joins the excluded set.
    QTest::keyClick(check, Qt::Key_Space);
    EXPECT_TRUE(pane.model().excluded().contains("/h/Library/Caches/com.acme.writer"));
    picture(pane.view, "apps/detail-focus");
}

TEST(AppDetail, HeaderRowsAndTheTickedTotal) {
    auto w = world();
    // Set before the pane is made, so that the detail finds Writer running and adds the "Abierta"
    // tag.
    w->running.insert("/Applications/Writer.app");
    auto hold = std::make_shared<Gate>();
    w->searchGates["/Applications/Writer.app"] = hold;
    Shown pane(w);
    // Selects without waiting: Shown::select would wait for a search that the gate is holding.
    pane.model().select("/Applications/Writer.app");
    AppDetail* detail = pane.view.detail();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(textOf(*detail, "appName"), "Writer");
    EXPECT_EQ(textOf(*detail, "versionLine"), "Versión 2.1 · com.acme.writer");
    std::vector<QString> tags;
    for (auto* tag : detail->findChildren<Tag*>())
        tags.push_back(tag->text());
    EXPECT_EQ(tags, (std::vector<QString>{"App Store", "Abierta"}));
    EXPECT_EQ(textOf(*detail, "hint"), "Puede pedirte la contraseña de administrador");

    // While searching: the application row alone, the searching line, "Desinstalar" disabled.
    EXPECT_EQ(shownRows(*detail), 1);
    ASSERT_NE(detail->findChild<QWidget*>("searching"), nullptr);
    EXPECT_FALSE(detail->uninstallButton()->isEnabled());
    hold->open();
    ASSERT_TRUE(waitUntil([&] { return !pane.model().leftoversLoading(); }));
    spin(20);
    // findChild also finds hidden widgets, so the searching line has to be gone from the detail
    // and not merely out of sight.
    EXPECT_EQ(detail->findChild<QWidget*>("searching"), nullptr);
    EXPECT_TRUE(detail->uninstallButton()->isEnabled());

    // The rows in the model's order with their labels and tiles.
    std::vector<QString> labels;
    std::vector<QString> symbols;
    for (const auto& item : pane.model().removalItems()) {
        RemovalRow* row = removalRow(*detail, item.id);
        ASSERT_NE(row, nullptr);
        labels.push_back(row->findChild<ElidedLabel*>("label")->fullText());
        symbols.push_back(row->findChild<IconTile*>("tile")->symbol());
    }
    EXPECT_EQ(labels, (std::vector<QString>{"Aplicación", "Cachés", "Preferencias", "Datos de la app"}));
    EXPECT_EQ(symbols,
              (std::vector<QString>{"app.fill", "internaldrive.fill", "gearshape.fill", "folder.fill"}));
    // 42'304'096 bytes: the application and its three leftovers, as everything starts out ticked.
    EXPECT_EQ(total(*detail), 40'000'000 + 300'000 + 4096 + 2'000'000);
    EXPECT_EQ(detail->chosenCount(), 4);

    // A click anywhere on a row unticks it: dimmed, its circle empty; a second click ticks it again.
    RemovalRow* cache = removalRow(*detail, "/h/Library/Caches/com.acme.writer");
    // Clicks the row itself a third of the way across, and not its circle, to show that the whole
    // row takes the click.
    click(cache, QPoint(cache->width() / 3, cache->height() / 2));
    EXPECT_TRUE(pane.model().excluded().contains("/h/Library/Caches/com.acme.writer"));
    EXPECT_DOUBLE_EQ(cache->opacity(), 0.55);
    EXPECT_EQ(static_cast<CheckCircle*>(cache->findChild<QAbstractButton*>("check"))->mode(),
              CheckCircle::Mode::off);
    EXPECT_EQ(detail->chosenCount(), 3);
    // Without the cache's 300'000 the total is 42'004'096.
    EXPECT_EQ(total(*detail), 40'000'000 + 4096 + 2'000'000);
    click(cache, QPoint(cache->width() / 3, cache->height() / 2));
    EXPECT_DOUBLE_EQ(cache->opacity(), 1.0);
    EXPECT_EQ(static_cast<CheckCircle*>(cache->findChild<QAbstractButton*>("check"))->mode(),
              CheckCircle::Mode::on);

    // The reveal button shows only while the pointer is over its row, in the same place; it reveals its row's
    // location and does not tick.
    auto* reveal = cache->findChild<RevealButton*>("reveal");
    // Remembered to show that the button keeps its place when it appears and disappears, so the
    // rest of the row does not shift under the pointer.
    const QRect place = reveal->geometry();
    EXPECT_FALSE(reveal->isShown());
    hover(cache, true);
    EXPECT_TRUE(reveal->isShown());
    EXPECT_EQ(reveal->geometry(), place);
    click(reveal);
    EXPECT_EQ(pane.w->revealed, Names{"/h/Library/Caches/com.acme.writer"});
    EXPECT_FALSE(pane.model().excluded().contains("/h/Library/Caches/com.acme.writer"));
    hover(cache, false);
    EXPECT_FALSE(reveal->isShown());
    EXPECT_EQ(reveal->geometry(), place);
    click(detail->findChild<QPushButton*>("revealApp"));
    EXPECT_EQ(pane.w->revealed.back(), "/Applications/Writer.app");

    // Every row unticked: nothing to uninstall; one ticked again, the button is back.
    for (const auto& item : pane.model().removalItems())
        pane.model().toggle(item);
    EXPECT_EQ(detail->chosenCount(), 0);
    EXPECT_FALSE(detail->uninstallButton()->isEnabled());
    // With everything else unticked, this brings the chosen count from 0 to 1, the least that
    // enables the button.
    click(removalRow(*detail, "/Applications/Writer.app")->findChild<QAbstractButton*>("check"));
    EXPECT_TRUE(detail->uninstallButton()->isEnabled());
    picture(pane.view, "apps/detail");

    // Only the application ticked: the question counts one element of the application's size.
    click(detail->uninstallButton());
    ASSERT_NE(detail->confirmation(), nullptr);
    EXPECT_EQ(detail->confirmation()->text(), DeleteConfirmation::title(1, 40'000'000, "Desinstalar"));
    EXPECT_EQ(detail->confirmation()->findChild<QPushButton*>("confirm")->text(), "Desinstalar");
    // Closes the question without deleting anything.
    detail->confirmation()->findChild<QPushButton*>("cancel")->click();
}

TEST(AppDetail, AnApplicationWithoutVersionOrIdentifierOrTags) {
    auto w = std::make_shared<World>();
    // The path is inside a home folder, so the hint is the one about deleting for good. Version,
    // identifier, date and store flag are left unset.
    w->catalogue = {app("/home/u/Applications/Plain.app")};
    w->present = {"/home/u/Applications/Plain.app"};
    Shown pane(w);
    pane.select("/home/u/Applications/Plain.app");
    AppDetail* detail = pane.view.detail();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(textOf(*detail, "versionLine"), "");
    EXPECT_TRUE(detail->findChildren<Tag*>().empty());
    EXPECT_EQ(textOf(*detail, "hint"), "Se borrará para siempre");
    // The World has no size for this path, so it measures as 0 and is written out as "0 KB" and
    // not left blank.
    EXPECT_EQ(textOf(*detail, "removalSize"), "0 KB");
    EXPECT_EQ(total(*detail), 0);
    ASSERT_EQ(shownRows(*detail), 1);
    EXPECT_EQ(removalRow(*detail, "/home/u/Applications/Plain.app")->findChild<QLabel*>("size")->text(),
              "0 KB");
}

TEST(AppDetail, TheConfirmationUninstallsOnlyTheBatchItShowed) {
    auto w = world();
    // Holds the deletion half way, so that the state of the button during a removal can be checked
    // further down.
    w->removeGate = std::make_shared<Gate>();
    Shown pane(w);
    pane.select("/Applications/Writer.app");
    AppDetail* detail = pane.view.detail();
    pane.model().toggle(pane.model().removalItems()[2]); // the preferences stay

    // The ticks change under an open question: confirming it deletes nothing.
    click(detail->uninstallButton());
    ASSERT_NE(detail->confirmation(), nullptr);
    // Item 1 is the cache. The question was asked for three items and two are left ticked, so what
    // was agreed to is no longer what would be deleted.
    pane.model().toggle(pane.model().removalItems()[1]);
    detail->confirmation()->findChild<QPushButton*>("confirm")->click();
    spin(20);
    EXPECT_FALSE(pane.model().isRemoving());
    // Ticks the cache again, which brings back the batch of three for the next step.
    pane.model().toggle(pane.model().removalItems()[1]);

    // Another application selected under an open question: the question goes with its detail.
    click(detail->uninstallButton());
    QPointer<QMessageBox> stale = detail->confirmation();
    ASSERT_NE(stale, nullptr);
    pane.select("/Applications/Notes.app");
    ASSERT_TRUE(waitUntil([&] { return stale.isNull(); }));
    EXPECT_TRUE(w->removals.empty());
    pane.select("/Applications/Writer.app");
    // Fetched again because a change of selection replaces the detail; the pointer from before
    // belongs to the old one.
    detail = pane.view.detail();
    // Selecting an application again starts with everything ticked, so the preferences have to be
    // unticked once more.
    pane.model().toggle(pane.model().removalItems()[2]);

    click(detail->uninstallButton());
    ASSERT_NE(detail->confirmation(), nullptr);
    // 42'300'000 bytes in three items: the application, its cache and its support folder, without
    // the 4096 of the preferences.
    EXPECT_EQ(detail->confirmation()->text(),
              DeleteConfirmation::title(3, 40'000'000 + 300'000 + 2'000'000, "Desinstalar"));
    detail->confirmation()->findChild<QPushButton*>("confirm")->click();
    // The deleter is waiting at the gate, so this state lasts until the gate opens.
    EXPECT_TRUE(pane.model().isRemoving());
    EXPECT_FALSE(detail->uninstallButton()->isEnabled());
    EXPECT_TRUE(detail->uninstallButton()->text().isEmpty());
    EXPECT_TRUE(detail->uninstallButton()->findChild<Spinner*>()->isVisible());
    picture(pane.view, "apps/removing");

    w->removeGate->open();
    ASSERT_TRUE(waitUntil([&] { return pane.state.toast().has_value(); }));
    // One call with the whole batch, the application first and the preferences absent. Neither of
    // the two earlier questions may have added a call.
    ASSERT_EQ(w->removals.size(), 1u);
    EXPECT_EQ(w->removals[0], (Names{"/Applications/Writer.app", "/h/Library/Caches/com.acme.writer",
                                     "/h/Library/Application Support/Writer"}));
    // The application is gone: the placeholder shows again.
    spin(20);
    EXPECT_EQ(pane.view.detail(), nullptr);
    EXPECT_TRUE(pane.view.placeholder()->isVisible());
    EXPECT_EQ(pane.view.header()->subtitle(), "2 instaladas");
}

TEST(AppsView, UninstallsOnAFixtureHome) {
    SKIP_UNLESS_OWN_PROCESS();
    FakeHome home;
    const std::string writer =
        AppBundle{.identifier = "zz.acme.writer", .bundleName = "Writer", .version = "3.0"}.writeAt(
            home.path("Applications/Writer.app"));
    // These 64 KB make Writer larger than Reader, so it is at row 0 when sorted by size.
    home.file("Applications/Writer.app/Contents/MacOS/Writer", 64 * 1024);
    AppBundle{.identifier = "zz.acme.reader", .bundleName = "Reader"}.writeAt(
        home.path("Applications/Reader.app"));
    // file() returns the path of the file, while the leftover is the folder around it; the checks
    // at the end therefore ask for its parent.
    const std::string cache = home.file("Library/Caches/zz.acme.writer/data", 20 * 4096);
    const std::string prefs = home.file("Library/Preferences/zz.acme.writer.plist", 4096);
    const std::string support = home.file("Library/Application Support/Writer/store", 8 * 4096);
    // The identifier differs from Writer's in its last part alone, so this cache shows that the
    // search does not match on the shared beginning.
    const std::string readerCache = home.file("Library/Caches/zz.acme.reader/data", 4096);

    AppStateServices s;
    s.disk = [] { return DiskInfo{500'000'000'000, 120'000'000'000}; };
    s.refreshAccess = [] { return true; };
    // The catalogue and the leftover search are pointed at the folders of the fake home.
    // Measuring, existence checks and deletion keep their defaults, so they work on the real files
    // created above.
    s.apps.load = [roots = Names{home.path("Applications")}] { return AppCatalog::load(roots); };
    AppCatalog::LeftoverRoots roots{
        home.path("Library"), home.path("System/Library"), {home.path("Applications")}};
    s.apps.leftovers = [roots](const InstalledApp& a) { return AppCatalog::leftovers(a, roots); };
    AppState state(s);
    AppsView view(state);
    view.resize(960, 620);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return state.apps()->sizesLoaded(); }, 20000));
    EXPECT_EQ(view.header()->subtitle(), "2 instaladas");
    ASSERT_EQ(column(*view.rows(), Qt::DisplayRole).front(), "Writer") << "the larger first";

    clickRow(view, 0);
    ASSERT_TRUE(waitUntil([&] { return !state.apps()->leftoversLoading(); }, 20000));
    spin(20);
    AppDetail* detail = view.detail();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(textOf(*detail, "versionLine"), "Versión 3.0 · zz.acme.writer");
    EXPECT_EQ(textOf(*detail, "hint"), "Se borrará para siempre");
    Names rows;
    for (const auto& item : state.apps()->removalItems())
        rows.push_back(item.id);
    // The application has to come first; the leftovers are sorted for the comparison, because the
    // order in which they are found is not what is tested here.
    std::sort(rows.begin() + 1, rows.end());
    EXPECT_EQ(rows, (Names{writer, home.path("Library/Application Support/Writer"),
                           home.path("Library/Caches/zz.acme.writer"), prefs}));
    picture(view, "apps/fixture-detail");

    // Keep the preferences, uninstall the rest.
    RemovalRow* keep = removalRow(*detail, prefs);
    ASSERT_NE(keep, nullptr);
    click(keep->findChild<QAbstractButton*>("check"));
    // Read after the preferences were unticked, so it is the size of the three remaining items.
    // The question and the space reported as freed must both match it.
    const int64_t expected = state.apps()->removalSize();
    click(detail->uninstallButton());
    ASSERT_NE(detail->confirmation(), nullptr);
    EXPECT_EQ(detail->confirmation()->text(), DeleteConfirmation::title(3, expected, "Desinstalar"));
    detail->confirmation()->findChild<QPushButton*>("confirm")->click();
    ASSERT_TRUE(waitUntil([&] { return state.toast().has_value(); }, 20000));

    // Asks the disk and not the model, so a removal that merely updated the list would fail here.
    EXPECT_FALSE(TempTree::exists(writer));
    EXPECT_FALSE(TempTree::exists(Path::parent(cache)));
    EXPECT_FALSE(TempTree::exists(Path::parent(support)));
    EXPECT_TRUE(TempTree::exists(prefs)) << "unticked: kept";
    EXPECT_TRUE(TempTree::exists(readerCache));
    EXPECT_TRUE(TempTree::exists(home.path("Applications/Reader.app")));
    EXPECT_EQ(state.toast()->freed, expected);
    EXPECT_EQ(state.toast()->failures, 0);
    spin(20);
    EXPECT_EQ(view.detail(), nullptr);
    EXPECT_EQ(view.header()->subtitle(), "1 instaladas");
    EXPECT_EQ(column(*view.rows(), Qt::DisplayRole), std::vector<QString>{"Reader"});
}
