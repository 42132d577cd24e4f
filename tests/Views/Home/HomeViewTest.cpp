// The home pane: the ring, the header's three states, the safe row, the safe clean's confirmed batch, the
// recommendations section, and pictures on a fixture home.
#include "Views/Home/HomeView.h"
#include "App/Models/AppState.h"
#include "App/Models/AppsModel.h"
#include "App/Models/CleanModel.h"
#include "App/Models/MapModel.h"
#include "App/Models/Services.h"
#include "Core/Format.h"
#include "Views/Common/Controls.h"
#include "Views/Common/Springs.h"
#include "Views/Common/Theme.h"
#include "Views/Home/HomeStatus.h"
#include "support/CleanFakes.h"
#include "support/FakeHome.h"
#include "support/QtPicture.h"
#include "support/QtWait.h"
#include "support/SizeTreeBuilder.h"

#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>

// Texts in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

using HomeStatus::Phase;
using HomeStatus::RingTint;

// Expected texts go through the same formatter as the app's sizes, so a change in how sizes are
// written does not break these tests.
QString bytes(int64_t n) {
    return QString::fromStdString(Bytes::string(n));
}

// The title is derived from the id, so a test can tell from a displayed text which category it
// came from.
CleanCategory titled(const std::string& id, bool safe, std::function<std::vector<CleanItem>()> scan) {
    auto c = fakeCategory(id, safe, std::move(scan));
    c.title = "Título " + id;
    return c;
}

// For categories whose scan finds the same items each time; the list is copied into the scan
// function.
CleanCategory titled(const std::string& id, bool safe, std::vector<CleanItem> items) {
    return titled(id, safe, [items] { return items; });
}

// Record of what the fake remove was asked to delete, one inner list of paths for each call. The
// mutex guards batches while remove adds to it; the test reads them once the toast shows that the
// clean has ended.
struct Deletions {
    std::mutex mutex;
    std::vector<std::vector<std::string>> batches;
};

// Builds services that need neither the real disk nor the real applications. With a deletions
// record, removal is faked and only written down. Without one, s.clean.remove keeps the value it
// has by default, which the fixture test relies on to delete files in its fake home.
AppStateServices services(std::vector<CleanCategory> categories, DiskInfo disk,
                          std::shared_ptr<Deletions> deletions = nullptr) {
    AppStateServices s;
    s.disk = [disk] { return disk; };
    s.refreshAccess = [] { return true; };
    s.apps.load = [] { return std::vector<InstalledApp>{}; };
    // Whatever root is asked for, the map is one folder holding a single file of 4096 bytes,
    // enough for root() to become non-null.
    s.map.scan = [](const std::string& root, std::shared_ptr<ScanProgress>) {
        SizeTreeBuilder tree;
        return tree.share(tree.folder(root, {tree.file(root + "/a", 4096)}));
    };
    s.clean.categories = std::move(categories);
    if (deletions) {
        // The lambda shares ownership of the record, so it stays alive as long as the services can
        // still call remove. Each entry counts as deleted, and freed is the sum of their sizes.
        s.clean.remove = [deletions](const std::vector<DeletionEntry>& entries) {
            std::lock_guard lock(deletions->mutex);
            DeletionResult result;
            std::vector<std::string> paths;
            for (const auto& entry : entries) {
                paths.push_back(entry.url);
                result.deleted.push_back(entry.url);
                result.freed += entry.size;
            }
            deletions->batches.push_back(paths);
            return result;
        };
        s.clean.runCommands = [](const std::vector<CleanItem>&) { return CleanCatalog::CommandOutcome{}; };
    }
    return s;
}

// A missing label gives a text that names it, so a comparison fails with a useful message instead
// of a null dereference.
QString textOf(QWidget& root, const char* name) {
    auto* label = root.findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<none: %1>").arg(name);
}

// isVisibleTo asks whether the widget would show if root did, so a hidden parent between the two
// counts as hidden. A widget that does not exist also counts as not shown.
bool shown(QWidget& root, const char* name) {
    auto* w = root.findChild<QWidget*>(name);
    return w && w->isVisibleTo(&root);
}

QPushButton* button(QWidget& root, const char* name) {
    return root.findChild<QPushButton*>(name);
}

// The first render is thrown away: it lays the view out at this size, which can set transitions
// going. The wait outlasts a reflow animation, so the saved picture shows the view at rest.
void picture(QWidget& view, const QString& name, QSize size) {
    (void)QtPicture::render(view, size);
    spin(Animation::reflow().durationMs() + 100);
    EXPECT_FALSE(QtPicture::save(view, name, size).isEmpty()) << name.toStdString();
}

} // namespace

// The colour follows the exact fraction and the text a rounded one, so they can seem to disagree:
// 0.7499 reads 75% but keeps the accent colour, while 0.75 turns orange. Both limits, 0.75 and
// 0.9, belong to the higher colour.
TEST(HomeStatus, RingColourAndPercentage) {
    const std::tuple<double, RingTint, QString> cases[] = {
        {0.0, RingTint::accent, "0%"},     {0.734, RingTint::accent, "73%"}, {0.736, RingTint::accent, "74%"},
        {0.7499, RingTint::accent, "75%"}, {0.75, RingTint::orange, "75%"},  {0.899, RingTint::orange, "90%"},
        {0.9, RingTint::red, "90%"},       {1.0, RingTint::red, "100%"},
    };
    for (const auto& [fraction, tint, text] : cases) {
        EXPECT_EQ(HomeStatus::ringTint(fraction), tint) << fraction;
        EXPECT_EQ(HomeStatus::ringText(fraction), text) << fraction;
    }
}

// While the first flag is false the header stays at notScanned, even with the second one true.
// After that the second flag chooses between analysing and scanned. The last two numbers are the
// zones still to do and their total: 9 left of 18 gives "9 de 18" and a progress of (18 - 9) / 18
// = 0.5.
TEST(HomeStatus, TheHeadersThreeStates) {
    const QString notScanned = "Quon revisa cachés, restos de apps, datos de desarrollo y archivos grandes. "
                               "No borra nada sin preguntarte.";
    const QString rest = " se pueden borrar sin riesgo. El resto, mejor que lo revises.";
    struct Case {
        HomeStatus::HeaderInput input;
        HomeStatus::Header expected;
    };
    const Case cases[] = {
        {{false, false, 12'000'000'000, 0, 0, 0, 18},
         {Phase::notScanned, bytes(12'000'000'000) + " disponibles", notScanned, 0}},
        {{false, true, 0, 0, 0, 0, 18}, {Phase::notScanned, "0 KB disponibles", notScanned, 0}},
        {{true, true, 1, 500, 100, 18, 18}, {Phase::analysing, "Analizando…", "0 de 18 zonas revisadas", 0}},
        {{true, true, 1, 500, 100, 9, 18}, {Phase::analysing, "Analizando…", "9 de 18 zonas revisadas", 0.5}},
        // Only the applications are still loading.
        {{true, true, 1, 500, 100, 0, 18}, {Phase::analysing, "Analizando…", "18 de 18 zonas revisadas", 1}},
        {{true, false, 1, 0, 0, 0, 18}, {Phase::scanned, "Todo limpio", "0 KB" + rest, 1}},
        {{true, false, 1, 1, 0, 0, 18},
         {Phase::scanned, "Hay " + bytes(1) + " que puedes recuperar", "0 KB" + rest, 1}},
        {{true, false, 1, 9'000'000, 2'000'000, 0, 18},
         {Phase::scanned, "Hay " + bytes(9'000'000) + " que puedes recuperar", bytes(2'000'000) + rest, 1}},
    };
    for (const auto& c : cases) {
        const auto header = HomeStatus::header(c.input);
        EXPECT_EQ(header.phase, c.expected.phase) << c.expected.subtitle.toStdString();
        EXPECT_EQ(header.title, c.expected.title);
        EXPECT_EQ(header.subtitle, c.expected.subtitle);
        EXPECT_DOUBLE_EQ(header.progress, c.expected.progress);
    }
}

// Empty categories are dropped, the rest go largest first, and four are kept. In the first case b
// and d tie at 30 and keep their order, then come e with 20 and a with 10; f with 5 is the fifth
// and falls out.
TEST(HomeStatus, SafeRowNamesTheFourLargestTiesInCatalogueOrder) {
    auto safe = [](std::vector<std::pair<std::string, int64_t>> sizes) {
        std::vector<std::pair<CleanCategory, int64_t>> list;
        for (const auto& [id, size] : sizes)
            list.emplace_back(titled(id, true, std::vector<CleanItem>{}), size);
        return HomeStatus::safeTitles(list);
    };
    EXPECT_EQ(safe({{"a", 10}, {"b", 30}, {"c", 0}, {"d", 30}, {"e", 20}, {"f", 5}}),
              "Título b · Título d · Título e · Título a");
    EXPECT_EQ(safe({{"a", 0}, {"b", 7}}), "Título b");
    EXPECT_EQ(safe({{"a", 0}}), "");
}

TEST(HomeView, BeforeAScanOnlyTheHeaderThenTheAnalysis) {
    // The scan of category a blocks on this gate, which holds the analysis halfway for as long as
    // the checks need. That works only because scans run off the test's thread.
    auto gate = std::make_shared<Gate>();
    AppState state(services({titled("a", true,
                                    [gate] {
                                        gate->wait();
                                        return std::vector<CleanItem>{fileItem("/h/a", 4096)};
                                    }),
                             titled("b", false, std::vector<CleanItem>{})},
                            DiskInfo{1000, 250}));
    HomeView view(state);
    view.resize(800, 700);
    view.show();
    EXPECT_EQ(textOf(view, "paneSubtitle"), bytes(250) + " disponibles");
    EXPECT_EQ(textOf(view, "statusTitle"), bytes(250) + " disponibles");
    EXPECT_TRUE(shown(view, "analyzeButton"));
    EXPECT_FALSE(shown(view, "progress"));
    EXPECT_FALSE(shown(view, "safeCleanRow"));
    EXPECT_FALSE(shown(view, "review"));
    // Scanning again makes sense only after a first scan, so the button is disabled both before it
    // and while it runs.
    EXPECT_FALSE(button(view, "rescanButton")->isEnabled());
    EXPECT_FALSE(state.clean()->hasScanned()) << "the pane starts no scan of its own";

    // The key goes to the view and not to a button, so the window must be active for its default
    // action to be triggered.
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QTest::keyClick(&view, Qt::Key_Return); // the default action: "Analizar el Mac"
    EXPECT_TRUE(state.clean()->hasScanned());
    EXPECT_EQ(textOf(view, "statusTitle"), "Analizando…");
    // Category b is not held by the gate and may or may not have finished by now, so the count in
    // front is left unchecked.
    EXPECT_TRUE(textOf(view, "statusSubtitle").endsWith(" de 2 zonas revisadas"));
    EXPECT_FALSE(shown(view, "analyzeButton"));
    EXPECT_TRUE(shown(view, "progress"));
    EXPECT_TRUE(shown(view, "safeCleanRow")) << "the sections show from the scan's first moment";
    EXPECT_TRUE(shown(view, "review"));
    EXPECT_FALSE(button(view, "safeClean")->isEnabled());
    EXPECT_FALSE(button(view, "rescanButton")->isEnabled());

    // Only now can category a deliver its 4096 bytes, which become both the recoverable total and
    // the safe row's content.
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return !state.isAnalyzing(); }));
    EXPECT_EQ(textOf(view, "statusTitle"), "Hay " + bytes(4096) + " que puedes recuperar");
    EXPECT_FALSE(shown(view, "progress"));
    EXPECT_EQ(textOf(view, "safeTitles"), "Título a");
    EXPECT_TRUE(button(view, "safeClean")->isEnabled());
    EXPECT_TRUE(button(view, "rescanButton")->isEnabled());

    // "Detalle" only switches to the clean pane.
    state.clean()->setPath({"b"});
    // The path was set to b, which is not the safe category, so a click that also moved the clean
    // pane elsewhere would be noticed.
    QTest::mouseClick(button(view, "safeDetail"), Qt::LeftButton);
    EXPECT_EQ(state.section(), Pane::clean);
    EXPECT_EQ(state.clean()->path(), std::vector<std::string>{"b"});
}

// The items are fixed when the question opens. A file found by a later scan, while the question is
// still on screen, must survive the confirmation, because the user never agreed to its deletion.
TEST(HomeView, TheSafeCleanTakesEveryItemFoundWhenTheQuestionOpened) {
    auto deletions = std::make_shared<Deletions>();
    // Atomic because the test raises it while the scan function reads it from another thread. At 0
    // the scan finds s1 and s2, and from 1 on also s3.
    auto round = std::make_shared<std::atomic<int>>(0);
    auto scan = [round] {
        std::vector<CleanItem> items{fileItem("/h/s1", 4096), fileItem("/h/s2", 8192)};
        if (*round > 0) items.push_back(fileItem("/h/s3", 4096));
        return items;
    };
    const auto safe = titled("safe", true, scan);
    const auto other = titled("other", false, {fileItem("/h/o", 4096)});
    AppState state(services({safe, other}, DiskInfo{1000, 500}, deletions));
    HomeView view(state);
    view.show();
    state.analyze();
    ASSERT_TRUE(waitUntil([&] { return !state.isAnalyzing(); }));
    state.clean()->toggle(fileItem("/h/s1", 4096)); // unticked in the clean pane: still counted and cleaned
    state.clean()->toggle(fileItem("/h/o", 4096));  // ticked in another category: left alone

    QTest::mouseClick(button(view, "safeClean"), Qt::LeftButton);
    QMessageBox* box = view.confirmation();
    ASSERT_NE(box, nullptr);
    // Two items and 4096 + 8192 = 12288 bytes: s1 counts although it was unticked, and the ticked
    // item of the other category does not.
    EXPECT_EQ(box->text(), DeleteConfirmation::title(2, 12288, "Limpiar"));
    // The second analysis finds s3 while the question is still open.
    ++*round;
    state.analyze();
    ASSERT_TRUE(waitUntil([&] { return !state.isAnalyzing(); }));

    // The same box is used after the new analysis, so a refresh of the view must not close or
    // replace the open question.
    box->findChild<QPushButton*>("confirm")->click();
    ASSERT_TRUE(waitUntil([&] { return state.toast().has_value(); }));
    ASSERT_EQ(deletions->batches.size(), 1u);
    EXPECT_EQ(deletions->batches[0], (std::vector<std::string>{"/h/s1", "/h/s2"}));
    EXPECT_EQ(state.toast()->freed, 12288);
    // Of the safe category only s3 is left, since the cleaned items leave the model without
    // another scan.
    EXPECT_EQ(state.clean()->items(safe).size(), 1u);
    // s3 is ticked because a safe category selects what it finds by default; /h/o keeps the tick
    // the test gave it.
    EXPECT_EQ(state.clean()->selected(), (std::set<std::string>{"/h/o", "/h/s3"}));
}

// Each source of recommendations is kept quiet: the disk is half full, the only category is safe,
// there are no applications, and the map is made beforehand.
TEST(HomeView, NothingToReviewShowsOnlyWhenTheAnalysisHasEnded) {
    auto gate = std::make_shared<Gate>();
    AppState state(services({titled("a", true,
                                    [gate] {
                                        gate->wait();
                                        return std::vector<CleanItem>{};
                                    })},
                            DiskInfo{1000, 500}));
    // Without a map the pane would recommend making one, and the list would never be empty.
    state.map()->scan(MapModel::Scope::home());
    ASSERT_TRUE(waitUntil([&] { return state.map()->root() != nullptr; }));
    HomeView view(state);
    view.show();
    state.analyze();
    // Gives the view time to handle pending events while the gate still holds the analysis.
    spin(20);
    EXPECT_TRUE(shown(view, "review"));
    EXPECT_FALSE(shown(view, "nothingToReview")) << "an empty list shows nothing while the analysis runs";
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return !state.isAnalyzing(); }));
    EXPECT_TRUE(shown(view, "nothingToReview"));
    EXPECT_EQ(textOf(view, "nothingText"), "Nada más que revisar. Tu Mac está en forma.");
    EXPECT_EQ(textOf(view, "statusTitle"), "Todo limpio");
    EXPECT_FALSE(button(view, "safeClean")->isEnabled());
}

// Runs the pane over the real catalogue and real files in a temporary home, from the first scan to
// a clean that deletes them, and saves a picture at each stage.
TEST(HomeView, OnAFixtureHome) {
    using namespace std::chrono;
    // The default locale set below applies to the whole process, so other tests sharing it would
    // see the change.
    SKIP_UNLESS_OWN_PROCESS();
    FakeHome home;
    QLocale::setDefault(QLocale(QStringLiteral("es_ES"))); // the user's locale, for the last-use phrase
    home.file("Library/Caches/com.example.editor/blob", 409600);
    home.file("Library/Caches/com.example.browser/data", 2'048'000);
    home.file("Library/Logs/editor.log", 12288);
    home.file(".Trash/viejo.txt", 81920);
    // 64 MiB, above the 50 MiB from which a category is recommended, so the installers get a row
    // of their own.
    home.file("Downloads/instalador.dmg", 67'108'864);
    home.file("Downloads/Notas.pkg", 8192);
    // The leading :: is needed: within its own initialiser the new variable hides the function of
    // the same name.
    auto services = ::services(CleanCatalog::make(home.roots()), DiskInfo{500'000'000'000, 90'000'000'000});
    const auto longAgo = system_clock::now() - hours(24 * 200);
    services.apps.load = [longAgo] {
        InstalledApp old;
        old.url = "/Applications/Editor Viejo.app";
        old.name = "Editor Viejo";
        old.lastUsed = longAgo;
        // lastUsed stays unset, which stands for an application that was never opened.
        InstalledApp never;
        never.url = "/Applications/Juego.app";
        never.name = "Juego";
        return std::vector<InstalledApp>{old, never};
    };
    // Made-up but repeatable sizes: the 30 characters of the first path give 300,000,000 bytes,
    // the 23 of the second 230,000,000.
    services.apps.measure = [](const std::string& path) { return int64_t(path.size() * 10'000'000); };
    AppState state(services);
    HomeView view(state);
    const QSize size(860, 980);
    picture(view, "home/before", size);

    state.analyze();
    // Application sizes can still be arriving when the analysis has ended, so both are awaited
    // before the picture is taken.
    ASSERT_TRUE(waitUntil([&] { return !state.isAnalyzing() && state.apps()->sizesLoaded(); }, 20000));
    picture(view, "home/after", size);
    // Largest first: the two caches add up to 409600 + 2048000 = 2457600 bytes, the trash holds
    // 81920 and the logs 12288.
    EXPECT_EQ(textOf(view, "safeTitles"), "Cachés de apps · Papelera · Registros e informes");
    auto* review = view.findChild<QWidget*>("review");
    ASSERT_NE(review, nullptr);
    for (const char* id : {"rec:map", "rec:installers", "rec:apps"})
        EXPECT_NE(review->findChild<QWidget*>(id), nullptr) << id;

    QTest::mouseClick(button(view, "safeClean"), Qt::LeftButton);
    ASSERT_NE(view.confirmation(), nullptr);
    view.confirmation()->findChild<QPushButton*>("confirm")->click();
    ASSERT_TRUE(waitUntil([&] { return state.toast().has_value(); }, 20000));
    // This clean goes through the services' own remove and not the recording fake, so the checks
    // below look at the files themselves.
    EXPECT_EQ(state.toast()->failures, 0);
    EXPECT_FALSE(TempTree::exists(home.path("Library/Logs/editor.log")));
    EXPECT_TRUE(TempTree::exists(home.path("Downloads/instalador.dmg"))) << "not a safe category";
    EXPECT_EQ(state.safeSize(), 0);
    picture(view, "home/cleaned", size);
}

// With nothing found the safe row holds only "0 KB", in the row's middle, not where a first line would sit.
TEST(HomeView, AnEmptySafeRowCentresItsSize) {
    AppState state(services({titled("a", true, std::vector<CleanItem>{})}, DiskInfo{1000, 250}));
    HomeView view(state);
    view.resize(960, 620);
    view.show();
    state.analyze();
    ASSERT_TRUE(waitUntil([&] { return !state.isAnalyzing(); }));
    // Leaves time for the layout to settle after the titles are hidden, before positions are
    // measured.
    spin(50);
    auto* row = view.findChild<QWidget*>("safeCleanRow");
    auto* size = view.findChild<QLabel*>("safeSize");
    ASSERT_TRUE(row && size);
    EXPECT_EQ(size->text(), "0 KB");
    EXPECT_FALSE(shown(view, "safeTitles"));
    // The label's centre is converted to the row's coordinates, so both heights are measured from
    // the same top edge. Two pixels are allowed for rounding.
    const int middle = size->mapTo(row, size->rect().center()).y();
    EXPECT_LE(std::abs(middle - row->rect().center().y()), 2);
    QtPicture::save(view, QStringLiteral("Views/HomeView/empty-safe-row"));
}

// The volume's figures are read again every few seconds and move all the time: the ring starts its motion and
// paints again only when what it draws changes (its arc by half a pixel or more, its figure, its colour).
TEST(HomeView, TheRingMovesOnlyWhenWhatItDrawsChanges) {
    // 59.99 % used: its arc lies 0.19 half pixels inside a step of the 120-point ring.
    auto disk = std::make_shared<DiskInfo>(DiskInfo{1'000'000'000'000, 400'100'000'000});
    auto s = services({}, *disk);
    // services() copies the figures it is given. This replacement reads the shared object on each
    // call, so the test can change the free space while the view is open.
    s.disk = [disk] { return *disk; };
    AppState state(s);
    HomeView view(state);
    view.resize(960, 620);
    view.show();
    QWidget* ring = view.findChild<QWidget*>("diskRing");
    ASSERT_NE(ring, nullptr);
    // The ring's opening motion must be over before paints are counted, or it would be mistaken
    // for a reaction to the first case.
    spin(Animation::reflow().durationMs() + 100);
    struct Paints : QObject {
        int count = 0;
        // Returning false passes the event on, so the ring still paints and is only observed.
        bool eventFilter(QObject*, QEvent* e) override {
            count += e->type() == QEvent::Paint;
            return false;
        }
    } paints;
    ring->installEventFilter(&paints);
    struct Case {
        int64_t available;
        bool redrawn;
    };
    // The cases build on each other: each one starts from the figures the previous one left. 200
    // MB is 0.0002 of the disk, at most about 0.08 points along a circle 120 across.
    const Case cases[] = {
        {400'100'000'000 - 4096, false},        // a few bytes
        {400'100'000'000 - 200'000'000, false}, // 200 MB of 1 TB: less than half a pixel of arc, same figure
        {395'000'000'000, true},                // 5 GB: the arc grows
        {250'000'000'000, true},                // 75 %: another figure and colour
    };
    for (const Case& c : cases) {
        paints.count = 0;
        disk->available = c.available;
        state.refreshDisk();
        // Waits as long as a whole reflow, so a motion that did start has had time to paint.
        spin(Animation::reflow().durationMs() + 100);
        EXPECT_EQ(paints.count > 0, c.redrawn) << c.available;
    }
}
