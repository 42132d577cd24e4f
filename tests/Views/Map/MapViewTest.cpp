// The map pane over a map model with fake engines: its three screens with their titles and toolbar, the
// path bar, the scope menu and folder dialog, the selection bar and the confirmed deletion.
#include "Views/Map/MapView.h"

#include "Views/Map/BubbleMapView.h"
#include "support/MapFakes.h"
#include "support/QtPicture.h"
#include "support/SizeTreeBuilder.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <map>

namespace {

// The model, the fakes and the nodes by name (n) come from the base. The view is a member here, so
// it is destroyed before the model it points to.
struct Fixture : MapFixture {
    std::shared_ptr<FileNode> tree;
    std::vector<std::string> chosen; // what the fake folder dialog answers, one per call
    std::unique_ptr<MapView> view;

    // /h: a/b/c/deep.bin, a/x.iso, y.mov
    Fixture() {
        // The tree is built from the deepest folder up, since each folder takes its children. The
        // sizes add up to 80 MiB in c and b, 80 + 60 = 140 in a, and 140 + 90 = 230 in h, figures
        // that the tests below count on.
        SizeTreeBuilder b;
        n["c"] = b.folder("/h/a/b/c", {n["deep.bin"] = b.file("/h/a/b/c/deep.bin", 80 * MiB)});
        n["b"] = b.folder("/h/a/b", {n["c"]});
        n["a"] = b.folder("/h/a", {n["b"], n["x.iso"] = b.file("/h/a/x.iso", 60 * MiB)});
        n["h"] = b.folder("/h", {n["a"], n["y.mov"] = b.file("/h/y.mov", 90 * MiB)});
        tree = b.share(n["h"]);
        MapViewServices services;
        services.chooseFolder = [this](QWidget*) -> std::optional<std::string> {
            // With no answers left the dialog counts as cancelled; otherwise answers are used up
            // from the front.
            if (chosen.empty()) return std::nullopt;
            std::string c = chosen.front();
            chosen.erase(chosen.begin());
            return c;
        };
        services.actions = {};
        // Holds its own share of the fakes, so a test can add protected paths later and the view
        // sees them at its next question.
        services.judge = [fakes = fakes](const std::string& p) { return !fakes->protectedPaths.contains(p); };
        view = std::make_unique<MapView>(&model, services);
        view->resize(1100, 720);
        view->show();
        QApplication::processEvents();
    }
    bool load() { return MapFakes::load(model, *fakes, tree); }
    // Starts a scan that waits at the gate.
    std::shared_ptr<Gate> startHeldScan(std::shared_ptr<FileNode> result) {
        // The caller gets the gate and has to open it, even after cancelling, to let the held scan
        // end. The gate and the result are set under the fakes' lock, which is released before the
        // scan starts.
        auto gate = std::make_shared<Gate>();
        {
            std::lock_guard lock(fakes->mutex);
            fakes->scanGate = gate;
            fakes->tree = std::move(result);
        }
        model.scan();
        return gate;
    }
    // The shorter wait, enough for the selection bar to come or go; still() is the longer one, for
    // pictures.
    void settle() { spin(Animation::snappyUI().durationMs() + 50); }
    // Every motion over (folder changes, rolling byte counts, the selection bar), before a picture.
    void still() {
        waitUntil([&] { return !view->bubbleMap() || !view->bubbleMap()->isAnimating(); }, 3000);
        spin(Animation::reflow().durationMs() + 50);
    }
};

} // namespace

TEST(MapTexts, SubtitlesGroupDigitsByLocaleAndScanningPathsLoseTheHome) {
    auto fakes = std::make_shared<MapFakes>();
    fakes->reportFiles = 1234567;
    fakes->reportBytes = 5 * MiB;
    MapModel model(MapFakes::engines(fakes));
    auto gate = std::make_shared<Gate>();
    // Holding the scan keeps the model in its scanning state, so the progress texts can be read
    // without racing its end.
    fakes->scanGate = gate;
    SizeTreeBuilder b;
    fakes->tree = b.share(b.folder("/h", {b.aggregate("/h", 3 * MiB, 1)}));
    model.scan();
    // Progress arrives from the background, so the subtitle has its numbers only once the reported
    // count has reached the model.
    ASSERT_TRUE(waitUntil([&] { return model.scannedFiles() == 1234567; }));
    const QString bytes = QString::fromStdString(Bytes::string(5 * MiB));
    // Fixed locales keep the expected separators independent of the machine: 1234567 becomes
    // 1.234.567 in German and 1,234,567 in US English.
    const QLocale de(QLocale::German, QLocale::Germany), us(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(MapTexts::subtitle(model, de), "1.234.567 elementos · " + bytes);
    EXPECT_EQ(MapTexts::subtitle(model, us), "1,234,567 elementos · " + bytes);
    EXPECT_EQ(MapTexts::scannedCount(1, de), "1 elementos analizados");
    gate->open();
    // Once there is a root the subtitle changes its form: the size comes first, then the number of
    // files in place of the scanned items.
    ASSERT_TRUE(waitUntil([&] { return model.root(); }));
    // One file: the digit 1 and "archivos".
    EXPECT_EQ(MapTexts::subtitle(model, de),
              QString::fromStdString(Bytes::string(3 * MiB)) + " · 1 archivos");

    // The home is shortened wherever it occurs in the path, not just at the start:
    // /mnt/backup/home/ana/x gives /mnt/backup~/x. A path without it stays whole.
    struct Case {
        std::string path, home;
        QString shown;
    } cases[] = {
        {"/home/ana/Fotos", "/home/ana", "~/Fotos"},
        {"/home/ana", "/home/ana", "~"},
        {"/mnt/backup/home/ana/x", "/home/ana", "/mnt/backup~/x"},
        {"/usr/lib", "/home/ana", "/usr/lib"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MapTexts::scanningPath(c.path, c.home), c.shown) << c.path;
}

TEST(MapView, ScreensTitlesAndToolbarFollowTheModel) {
    Fixture f;
    f.fakes->reportFiles = 42;
    f.fakes->reportBytes = 7 * MiB;
    f.fakes->reportPath = "/h/a";
    using MapTexts::Screen;
    struct State {
        const char* what;
        Screen screen;
        QString title;
        QString subtitle;
        bool back, scope, panel;
        QString scanButton; // "" when hidden
    };
    // Compares every visible part with one expected state, naming the state in each failure. It
    // also keeps the exclusions: the panel exists exactly when its placeholder is hidden, and the
    // bubble map exists on the map screen alone, while the other two screens are merely shown or
    // hidden.
    auto check = [&](const State& s) {
        EXPECT_EQ(f.view->screen(), s.screen) << s.what;
        EXPECT_EQ(f.view->title(), s.title) << s.what;
        EXPECT_EQ(f.view->subtitle(), s.subtitle) << s.what;
        EXPECT_EQ(f.view->backButton()->isEnabled(), s.back) << s.what;
        EXPECT_EQ(f.view->scopeMenu()->isVisible(), s.scope) << s.what;
        EXPECT_EQ(f.view->scanButton()->isVisible(), !s.scanButton.isEmpty()) << s.what;
        if (!s.scanButton.isEmpty()) {
            // The tooltip tells what the button would do now, so it is compared only while the
            // button is visible.
            EXPECT_EQ(f.view->scanButton()->toolTip(), s.scanButton) << s.what;
        }
        EXPECT_EQ(f.view->inspectorPanel() != nullptr, s.panel) << s.what;
        EXPECT_EQ(f.view->inspectorPlaceholder()->isVisible(), !s.panel) << s.what;
        EXPECT_EQ(f.view->emptyState()->isVisible(), s.screen == Screen::empty) << s.what;
        EXPECT_EQ(f.view->scanningView()->isVisible(), s.screen == Screen::scanning) << s.what;
        EXPECT_EQ(f.view->bubbleMap() != nullptr, s.screen == Screen::map) << s.what;
        EXPECT_TRUE(f.view->inspectorButton()->isVisible()) << s.what;
    };
    // Uses the default locale, as the view does, so the test holds under the locale of any
    // machine.
    const QString scanning =
        QLocale().toString(42) + " elementos · " + QString::fromStdString(Bytes::string(7 * MiB));
    // The whole tree: 80 + 60 + 90 = 230 MiB in three files.
    const QString tree = QString::fromStdString(Bytes::string(230 * MiB)) + " · 3 archivos";

    check({"no scan yet", Screen::empty, "Mapa", "", false, false, false, ""});
    QtPicture::save(*f.view, "map/pane-empty");

    // Stopping the very first scan brings the invitation back.
    auto gate = f.startHeldScan(f.tree);
    // Without this wait the subtitle could still lack the reported 42 files and 7 MiB.
    ASSERT_TRUE(waitUntil([&] { return f.model.scannedFiles() == 42; }));
    check({"first scan", Screen::scanning, "Analizando…", scanning, false, true, false, "Detener"});
    EXPECT_EQ(f.view->scanningView()->countText(), QLocale().toString(42) + " elementos analizados");
    f.still();
    QtPicture::save(*f.view, "map/pane-scanning");
    // The gate is still closed when the next state is checked, so the return to the empty screen
    // comes from the click and not from the scan ending by itself.
    QTest::mouseClick(f.view->scanButton(), Qt::LeftButton);
    check({"first scan stopped", Screen::empty, "Mapa", "", false, false, false, ""});
    gate->open();

    ASSERT_TRUE(f.load());
    check({"tree at its root", Screen::map, "h", tree, false, true, true, "Volver a escanear"});
    // Folder a holds deep.bin and x.iso, 80 + 60 = 140 MiB, and now there is a level above to go
    // back to.
    f.model.open(f.n["a"]);
    check({"one level down", Screen::map, "a",
           QString::fromStdString(Bytes::string(140 * MiB)) + " · 2 archivos", true, true, true,
           "Volver a escanear"});

    // A scan over the tree shows the progress; stopping it returns to the tree.
    gate = f.startHeldScan(f.tree);
    ASSERT_TRUE(waitUntil([&] { return f.model.scannedFiles() == 42; }));
    check({"scan over a tree", Screen::scanning, "Analizando…", scanning, false, true, false, "Detener"});
    f.model.cancelScan();
    gate->open();
    // The open folder survives as well: the view is back in a, not at the root.
    check({"scan over a tree stopped", Screen::map, "a",
           QString::fromStdString(Bytes::string(140 * MiB)) + " · 2 archivos", true, true, true,
           "Volver a escanear"});

    QTest::mouseClick(f.view->backButton(), Qt::LeftButton);
    EXPECT_EQ(f.model.current(), f.n["h"]);
    QTest::mouseClick(f.view->inspectorButton(), Qt::LeftButton);
    EXPECT_FALSE(f.view->inspectorColumn()->isVisible());
    QTest::mouseClick(f.view->inspectorButton(), Qt::LeftButton);
    EXPECT_TRUE(f.view->inspectorColumn()->isVisible());
}

TEST(MapView, PathBarCrumbs) {
    Fixture f;
    ASSERT_TRUE(f.load());
    PathBar* bar = f.view->pathBar();
    ASSERT_EQ(bar->path().size(), 1u);
    EXPECT_EQ(bar->chevronCount(), 0);
    // The last crumb is the folder already on screen, so it cannot be clicked; at the root that is
    // the only crumb.
    EXPECT_FALSE(bar->crumb(0)->isEnabled());

    f.model.open(f.n["a"]);
    f.model.open(f.n["b"]);
    f.model.open(f.n["c"]);
    // The bar keeps the whole way from the root to the current folder, in order. Four crumbs have
    // three chevrons between them.
    EXPECT_EQ(bar->path(), (std::vector<FileNode*>{f.n["h"], f.n["a"], f.n["b"], f.n["c"]}));
    EXPECT_EQ(bar->chevronCount(), 3);
    EXPECT_EQ(bar->crumb(3)->text(), "c");
    EXPECT_FALSE(bar->crumb(3)->isEnabled());
    EXPECT_TRUE(bar->crumb(0)->isEnabled());
    f.still();
    QtPicture::save(*f.view, "map/pane-three-levels-down");
    // A crumb jumps straight to its folder, here three levels up in one click.
    QTest::mouseClick(bar->crumb(0), Qt::LeftButton);
    EXPECT_EQ(f.model.current(), f.n["h"]);
}

TEST(MapView, ScopeMenuAndFolderDialog) {
    Fixture f;
    ASSERT_TRUE(f.load());
    EXPECT_EQ(f.view->scopeMenu()->text(), "Tu carpeta");

    // The real dialog, cancelled: scope and map stay as they were.
    FileNode* before = f.model.current();
    bool prompted = false;
    // The timer has to be set before the dialog opens, because the call below blocks in the
    // dialog's own event loop. The timer fires inside that loop, checks the dialog and rejects it,
    // which lets the call return.
    QTimer::singleShot(100, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        // It opens in the home folder, wherever the program was started from.
        prompted = dialog->labelText(QFileDialog::Accept) == "Analizar" &&
                   dialog->labelText(QFileDialog::Reject) == "Cancelar" &&
                   dialog->fileMode() == QFileDialog::Directory &&
                   dialog->directory().absolutePath() == QString::fromStdString(Home::url());
        dialog->reject();
    });
    // If the program were running in the home folder, the directory check in the timer would prove
    // nothing.
    ASSERT_NE(QDir::currentPath(), QString::fromStdString(Home::url()));
    EXPECT_EQ(chooseFolderWithDialog(f.view.get()), std::nullopt);
    EXPECT_TRUE(prompted);
    f.view->scopeMenu()->pickFolder(); // the fake answers nothing: cancelled
    EXPECT_EQ(f.model.scope(), MapModel::Scope::home());
    EXPECT_FALSE(f.model.isScanning());
    EXPECT_EQ(f.model.current(), before);

    // A chosen folder becomes the scope and is scanned.
    f.chosen = {"/srv/datos"};
    f.view->scopeMenu()->pickFolder();
    EXPECT_EQ(f.model.scope(), MapModel::Scope::folder("/srv/datos"));
    // A folder scan follows the choice by itself; the test never calls scan() here.
    ASSERT_TRUE(waitUntil([&] { return !f.model.isScanning(); }));
    EXPECT_EQ(f.fakes->scanned, "/srv/datos");
    EXPECT_EQ(f.view->scopeMenu()->text(), "datos");

    QStringList entries;
    for (QAction* a : f.view->scopeMenu()->menu()->actions())
        entries << (a->isSeparator() ? "—" : a->text());
    EXPECT_EQ(entries, QStringList({"Carpeta de inicio", "Disco completo", "—", "Elegir carpeta…"}));
    // Entry 1 is "Disco completo"; the separator counts as an action too and takes index 2.
    f.view->scopeMenu()->menu()->actions()[1]->trigger();
    EXPECT_EQ(f.model.scope(), MapModel::Scope::disk());
}

TEST(MapView, EmptyStateStartsAHomeScanOnReturn) {
    Fixture f;
    EXPECT_EQ(f.view->emptyState()->content()->title(), "Descubre qué ocupa tu Mac");
    // The result has to be in place before the key press, which starts the scan.
    f.fakes->tree = f.tree;
    f.view->activateWindow();
    // Makes the view the application's active window, so the simulated key is handled as it would
    // be for a window in front.
    QApplication::setActiveWindow(f.view.get());
    QTest::keyClick(f.view.get(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return f.model.root() != nullptr; }));
    EXPECT_EQ(f.fakes->scanned, MapModel::Scope::home().url());

    f.model.scan(MapModel::Scope::folder("/x"));
    // The first scan has already left a root, so waiting for one would pass at once; the end of
    // scanning is awaited instead.
    ASSERT_TRUE(waitUntil([&] { return !f.model.isScanning(); }));
    QTest::mouseClick(f.view->scanButton(), Qt::LeftButton); // "Volver a escanear": the same scope again
    ASSERT_TRUE(waitUntil([&] { return !f.model.isScanning(); }));
    EXPECT_EQ(f.fakes->scanned, "/x");
}

TEST(MapView, SelectionBarCountsAndClears) {
    Fixture f;
    ASSERT_TRUE(f.load());
    SelectionBar* bar = f.view->selectionBar();
    EXPECT_FALSE(bar->isVisible());
    f.model.toggleMark(f.n["y.mov"]);
    // The bar comes and goes with an animation, so its visibility is read only after the animation
    // has had time to end.
    f.settle();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->countText(), "1 elemento");
    EXPECT_EQ(bar->size(), 90 * MiB);
    f.still();
    QtPicture::save(*f.view, "map/pane-one-marked");
    // The bar stays centred over the content when the inspector column comes and goes.
    for (int i = 0; i < 2; ++i) {
        // The first round hides the column and the second brings it back, each changing the width
        // to centre in. One pixel of tolerance absorbs the integer halves.
        QTest::mouseClick(f.view->inspectorButton(), Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_NEAR(bar->geometry().center().x(), bar->parentWidget()->width() / 2, 1) << "toggle " << i;
    }
    f.model.toggleMark(f.n["x.iso"]);
    EXPECT_EQ(bar->countText(), "2 elementos");
    // The bar adds up the marked sizes across folders: 90 MiB from the root and 60 MiB from a.
    EXPECT_EQ(bar->size(), 150 * MiB);
    QTest::mouseClick(bar->clearButton(), Qt::LeftButton);
    EXPECT_TRUE(f.model.marked().empty());
    f.settle();
    EXPECT_FALSE(bar->isVisible());

    // 1234 marks: plain digits, no grouping.
    SizeTreeBuilder b;
    std::vector<FileNode*> files;
    for (int i = 0; i < 1234; ++i)
        files.push_back(b.file("/m/f" + std::to_string(i), 3 * MiB));
    FileNode* many = b.folder("/m", files);
    // The marks were cleared above, so the count over this new tree starts from zero. The
    // fixture's named nodes belong to the former tree and are not used again here.
    ASSERT_TRUE(MapFakes::load(f.model, *f.fakes, b.share(many)));
    for (FileNode* file : many->children)
        f.model.toggleMark(file);
    EXPECT_EQ(bar->countText(), "1234 elementos");
}

TEST(MapView, DeletesExactlyTheConfirmedBatch) {
    Fixture f;
    ASSERT_TRUE(f.load());
    // Clicks the button and returns the open alert, or null if none appeared. The view keeps the
    // pointer, so callers check it before use.
    auto confirm = [&] {
        QTest::mouseClick(f.view->selectionBar()->deleteButton(), Qt::LeftButton);
        return f.view->confirmation();
    };

    // Cancelled: nothing deleted. Command-Delete asks as the button does.
    f.model.toggleMark(f.n["y.mov"]);
    f.settle();
    f.view->activateWindow();
    QApplication::setActiveWindow(f.view.get());
    // On macOS Qt maps the Command key to ControlModifier, which is why Command-Delete is sent
    // this way.
    QTest::keyClick(f.view.get(), Qt::Key_Backspace, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return f.view->confirmation() != nullptr; })); // the button's animated click
    QMessageBox* box = f.view->confirmation();
    EXPECT_EQ(box->text(), DeleteConfirmation::title(1, 90 * MiB));
    box->findChild<QAbstractButton*>("cancel")->click();
    // Lets the closing of the alert run through the event loop before the view is asked whether it
    // is still confirming.
    QApplication::processEvents();
    EXPECT_TRUE(f.fakes->deletions.empty());
    EXPECT_FALSE(f.view->isConfirming());

    // The marks changed while the alert was open: the batch shown is not the one marked, nothing is deleted.
    box = confirm();
    ASSERT_NE(box, nullptr);
    // The alert was opened for y.mov alone; now x.iso is marked too, so confirming no longer
    // matches the marks. Both marks remain for the next step.
    f.model.toggleMark(f.n["x.iso"]);
    box->findChild<QAbstractButton*>("confirm")->click();
    QApplication::processEvents();
    EXPECT_TRUE(f.fakes->deletions.empty());

    // Confirmed: exactly the two marked nodes, with the button busy until the deleter answers.
    auto gate = std::make_shared<Gate>();
    // Holds the fake deleter in the middle of its work, so the busy state lasts long enough to be
    // examined.
    f.fakes->deleteGate = gate;
    box = confirm();
    ASSERT_NE(box, nullptr);
    // A new alert takes the marks as they are now: two items, 90 + 60 = 150 MiB.
    EXPECT_EQ(box->text(), DeleteConfirmation::title(2, 150 * MiB));
    box->findChild<QAbstractButton*>("confirm")->click();
    ASSERT_TRUE(waitUntil([&] { return f.model.isDeleting(); }));
    EXPECT_TRUE(f.view->selectionBar()->busy());
    EXPECT_FALSE(f.view->selectionBar()->deleteButton()->isEnabled());
    f.still();
    QtPicture::save(*f.view, "map/pane-deleting");
    // While a deletion runs, neither the button nor the shortcut may open a second alert.
    QTest::mouseClick(f.view->selectionBar()->deleteButton(), Qt::LeftButton);
    QTest::keyClick(f.view.get(), Qt::Key_Backspace, Qt::ControlModifier);
    // There is no event to wait for when nothing should happen, so the loop runs long enough for
    // the shortcut's animated click to have opened an alert.
    spin(250);
    EXPECT_FALSE(f.view->isConfirming());
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return !f.model.isDeleting(); }));
    // One batch in all: neither the cancelled alert, nor the outdated one, nor the attempts while
    // busy reached the deleter.
    ASSERT_EQ(f.fakes->deletions.size(), 1u);
    // Collected into a set because the order within the batch does not matter, only which paths it
    // held.
    std::set<std::string> deleted;
    for (const auto& e : f.fakes->deletions[0])
        deleted.insert(e.url);
    EXPECT_EQ(deleted, (std::set<std::string>{"/h/y.mov", "/h/a/x.iso"}));
    // The root node is still the same and has shrunk in place: 230 - 150 = 80 MiB, which is
    // deep.bin alone.
    EXPECT_EQ(f.n["h"]->size, 80 * MiB);
    EXPECT_EQ(f.view->subtitle(), QString::fromStdString(Bytes::string(80 * MiB)) + " · 1 archivos");
    f.settle();
    EXPECT_FALSE(f.view->selectionBar()->isVisible());

    // Once the deletion is over, Command-Delete asks again.
    f.model.toggleMark(f.n["deep.bin"]);
    f.settle();
    ASSERT_TRUE(f.view->selectionBar()->isVisible());
    QApplication::setActiveWindow(f.view.get());
    QTest::keyClick(f.view.get(), Qt::Key_Backspace, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return f.view->confirmation() != nullptr; }));
    // Cancelling leaves no alert open when the fixture is torn down.
    f.view->confirmation()->findChild<QAbstractButton*>("cancel")->click();
}

// The circles around the focus run on to the pane's own edge: the bubble map lays out inside the page's
// inset but paints over the whole page, so the context ring shows in the inset band too.
TEST(MapView, ContextCirclesAreCutOnlyByThePanesEdge) {
    Fixture f;
    // The sizes come to 730 by 566 and 1370 by 946, so the rule is tried on a small and a large
    // pane.
    for (const QSize size : {QSize(960 - 230, 620 - 54), QSize(1600 - 230, 1000 - 54)}) {
        f.view->resize(size);
        ASSERT_TRUE(f.load());
        // Needs a folder below the root: only then is there a parent whose circle surrounds the
        // focus.
        f.model.open(f.n["a"]);
        f.still();
        // Asked for again in each round, after loading, because the bubble map exists only while
        // the map screen is shown.
        BubbleMapView* map = f.view->bubbleMap();
        ASSERT_NE(map, nullptr);
        QWidget* page = map->parentWidget();
        EXPECT_EQ(map->geometry(), page->rect()) << "the bubble map covers the whole page";
        // The inset is kept as margins of the map, not as a gap around it. The top one also makes
        // room for the path bar: a bar 30 high would give 16 + 30 + 10 = 56.
        EXPECT_EQ(map->contentsMargins(), QMargins(16, 16 + f.view->pathBar()->height() + 10, 16, 16));
        const QImage shot = page->grab().toImage();
        // A pixel near the corner serves as the background colour, so the comparison below depends
        // on no circle reaching that point.
        const QRgb background = shot.pixel(2, 2);
        // The parent's ring reaches past the laid-out square: drawn pixels inside the 16-point band.
        int drawn = 0;
        // Walks the left band and its mirror on the right together: x = 0 is paired with the last
        // column and x = 15 with the sixteenth from the right. A pair adds one if either pixel
        // differs from the background.
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < 16; ++x)
                drawn += shot.pixel(x, y) != background || shot.pixel(shot.width() - 1 - x, y) != background;
        EXPECT_GT(drawn, 0) << size.width();
        QtPicture::save(*f.view, QStringLiteral("Views/MapView/context-to-the-edge-%1").arg(size.width()));
    }
}
