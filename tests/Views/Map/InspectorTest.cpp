// The inspector column and the node menu over a map model with fake engines.
#include "Views/Map/Inspector.h"

#include "App/Models/MapModel.h"
#include "support/MapFakes.h"
#include "support/QtPicture.h"
#include "support/SizeTreeBuilder.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <map>

namespace {

// The children cover the kinds of row and menu the cases below need. Their sizes fall from 400 MiB
// to 0, so the order they are declared in is also their size order.
struct Fixture : MapFixture {

    // /r: docs (folder of two files), App.app (package), movie.mp4, small files, locked.zip (protected),
    // mnt (another device's folder), empty (a folder that kept no children).
    Fixture() {
        SizeTreeBuilder b;
        n["docs"] =
            b.folder("/r/docs", {b.file("/r/docs/a.pdf", 300 * MiB), b.file("/r/docs/b.txt", 100 * MiB)});
        n["App.app"] = b.package("/r/App.app", 350 * MiB, 40);
        n["movie.mp4"] = b.file("/r/movie.mp4", 200 * MiB);
        n["small"] = b.aggregate("/r", 50 * MiB, 12);
        n["locked.zip"] = b.file("/r/locked.zip", 40 * MiB);
        n["mnt"] = b.folder("/r/mnt", {b.file("/r/mnt/x", 30 * MiB)}, true);
        n["empty"] = b.folder("/r/empty");
        n["r"] = b.folder("/r", {n["docs"], n["App.app"], n["movie.mp4"], n["small"], n["locked.zip"],
                                 n["mnt"], n["empty"]});
        // `guard` below is already constructed at this point, since member initialisers run before
        // the body. Its judge looks the path up at each call through its own copy of the pointer,
        // so it sees this entry all the same.
        fakes->protectedPaths = {"/r/locked.zip"};
        EXPECT_TRUE(MapFakes::load(model, *fakes, b.share(n["r"])));
    }
    // The same refusals as the model's guard.
    GuardAnswers guard{
        [fakes = fakes](const std::string& path) { return !fakes->protectedPaths.contains(path); }};
};

struct Recorded {
    std::vector<std::pair<std::string, std::string>> calls; // (action, path)
    // The callbacks append to `calls` through `this`, so the object has to outlive whatever may
    // still call them. Their order in the braces is reveal, open, copy.
    NodeMenu::Actions actions() {
        return {[this](const std::string& p) { calls.emplace_back("reveal", p); },
                [this](const std::string& p) { calls.emplace_back("open", p); },
                [this](const std::string& p) { calls.emplace_back("copy", p); }};
    }
};

// A node without a row gives the number of rows, an index past the end, and not -1.
int rowOf(InspectorPanel& panel, const FileNode* node) {
    const auto rows = panel.rowNodes();
    return int(std::find(rows.begin(), rows.end(), node) - rows.begin());
}

QAction* entry(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

} // namespace

TEST(GuardAnswers, AskedOnceOffTheMainThreadPerNodeAndRevision) {
    // Shared with the judge: the last batch below may still run after the test has returned.
    struct Seen {
        // Both are atomic because the judge writes them on another thread while the test reads
        // them.
        std::atomic<int> calls = 0;
        std::atomic<bool> onMain = false;
    };
    auto seen = std::make_shared<Seen>();
    std::atomic<int>& calls = seen->calls;
    std::atomic<bool>& onMain = seen->onMain;
    GuardAnswers guard([seen, main = QThread::currentThread()](const std::string& path) {
        ++seen->calls;
        if (QThread::currentThread() == main) seen->onMain = true;
        return path != "/x/no";
    });
    SizeTreeBuilder b;
    FileNode* yes = b.file("/x/yes", 1);
    FileNode* no = b.file("/x/no", 1);

    // The first question has no answer yet but starts one, so the request that follows must add
    // only `no`. The count of 2 further down shows that `yes` was not judged twice.
    EXPECT_EQ(guard.allowed(yes, 1), std::nullopt);
    guard.request({yes, no}, 1); // yes is already on its way
    // Each operand asks whether an answer is there, not what it is: an optional holding false
    // still converts to true, so the refusal of `no` also ends the wait.
    ASSERT_TRUE(waitUntil([&] { return guard.allowed(yes, 1) && guard.allowed(no, 1); }));
    EXPECT_EQ(guard.allowed(yes, 1), true);
    EXPECT_EQ(guard.allowed(no, 1), false);
    for (int i = 0; i < 50; ++i)
        (void)guard.allowed(yes, 1);
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(onMain);

    // A new revision asks again; an answer that arrives for an older revision is dropped.
    EXPECT_EQ(guard.allowed(yes, 2), std::nullopt);
    // Moving on to revision 3 while the question for revision 2 may still be running makes that
    // answer stale.
    EXPECT_EQ(guard.allowed(no, 3), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return guard.allowed(no, 3).has_value(); }));
    // Leaves time for the late answer from revision 2 to arrive. Had it been kept, the next line
    // would find a value for `yes`; that line also starts the batch that may outlast the test.
    spin(50);
    EXPECT_EQ(guard.allowed(yes, 3), std::nullopt);
}

TEST(InspectorPanel, HeaderBreakdownAndRows) {
    Fixture f;
    InspectorPanel panel(&f.model, f.n["r"], nullptr, nullptr, Recorded().actions());
    EXPECT_EQ(panel.titleText(), "r");
    EXPECT_EQ(panel.headerText(), Inspector::headerLine(*f.n["r"]));
    // Six children above zero: six named segments, no "Otros".
    const auto segments = panel.segments();
    // There are seven children, but the empty folder weighs nothing and gets no segment, so mnt
    // with its 30 MiB is the sixth and last.
    ASSERT_EQ(segments.size(), 6u);
    EXPECT_EQ(segments[5].name, "mnt");
    // Every child is listed, the empty folder too, in size order.
    EXPECT_EQ(panel.rowNodes(), f.n["r"]->children);
    EXPECT_EQ(panel.rowNodes().back(), f.n["empty"]);
    QtPicture::save(panel, "map/inspector-panel", {300, 640});

    InspectorPlaceholder placeholder;
    EXPECT_EQ(placeholder.title(), "Sin análisis");
    EXPECT_EQ(placeholder.description(), "Analiza una carpeta para ver aquí lo que más ocupa.");
    QtPicture::save(placeholder, "map/inspector-placeholder", {300, 400});
}

TEST(InspectorPanel, ListsAtMostTwoHundredRows) {
    auto fakes = std::make_shared<MapFakes>();
    MapModel model(MapFakes::engines(fakes));
    SizeTreeBuilder b;
    std::vector<FileNode*> kids;
    // Sizes run from 1000 down to 751 without a tie, so the order is fixed and the last row has to
    // be the 200th largest, of size 801.
    for (int i = 0; i < 250; ++i)
        kids.push_back(b.file("/r/f" + std::to_string(i), 1000 - i));
    FileNode* root = b.folder("/r", kids);
    ASSERT_TRUE(MapFakes::load(model, *fakes, b.share(root)));
    InspectorPanel panel(&model, root);
    const auto rows = panel.rowNodes();
    ASSERT_EQ(rows.size(), 200u);
    EXPECT_EQ(rows.back(), root->children[199]);
}

TEST(InspectorPanel, PointerOnRowsHoversOpensAndMarks) {
    Fixture f;
    InspectorPanel panel(&f.model, f.n["r"], &f.guard, nullptr, Recorded().actions());
    panel.resize(300, 700);
    panel.show();
    QWidget* rows = panel.rowsWidget();
    // The guard's answers arrive in the background; until then no row offers a mark.
    ASSERT_TRUE(waitUntil([&] {
        // A click before the answer is there marks nothing, and the wait ends with the first click
        // that does, so no later one unmarks the file. It stays marked from here on.
        QTest::mouseClick(rows, Qt::LeftButton, {}, panel.markRect(rowOf(panel, f.n["movie.mp4"])).center());
        return f.model.marked().contains(f.n["movie.mp4"]);
    }));

    struct Case {
        const char* what;
        const char* node;
        bool onMark;
        bool opens;
        bool toggles;
    } cases[] = {
        {"protected file's lock", "locked.zip", true, false, false},
        {"another device's folder: its lock is no button, the row opens", "mnt", true, true, false},
        {"small files have no control", "small", true, false, false},
        {"package row", "App.app", false, false, false},
        {"file row: a row does not mark", "movie.mp4", false, false, false},
        {"folder row opens", "docs", false, true, false},
        {"folder's circle marks", "docs", true, false, true},
    };
    int step = 0;
    for (const auto& c : cases) {
        FileNode* node = f.n[c.node];
        const int row = rowOf(panel, node);
        const QRect r = panel.rowRect(row);
        // The hover is cleared first, and the pointer goes to an x one pixel further left in each
        // case, so a real move has to set it.
        f.model.setHovered(nullptr);
        QTest::mouseMove(rows, QPoint(r.center().x() - 40 - ++step, r.center().y()));
        EXPECT_EQ(f.model.hovered(), node) << c.what;

        // The mark is compared as a change, because movie.mp4 is already marked and must stay so
        // when its row is clicked.
        const bool wasMarked = f.model.marked().contains(node);
        FileNode* before = f.model.current();
        const QPoint at = c.onMark ? panel.markRect(row).center() : QPoint(r.left() + 60, r.center().y());
        QTest::mouseClick(rows, Qt::LeftButton, {}, at);
        EXPECT_EQ(f.model.current() == node, c.opens) << c.what;
        EXPECT_EQ(f.model.marked().contains(node) != wasMarked, c.toggles) << c.what;
        if (f.model.current() != before) f.model.goUp();
    }
    // Leaving the rows keeps the last hover.
    QTest::mouseMove(rows, panel.rowRect(0).center());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(rows, &leave);
    EXPECT_EQ(f.model.hovered(), panel.rowNodes()[0]);
    QtPicture::save(panel, "map/inspector-marked-and-hovered", {300, 640});
}

TEST(NodeMenu, BuiltMenusActOnTheNodeOrItsLocation) {
    Fixture f;
    Recorded recorded;
    QWidget host;
    // Counts the judge's calls, to show that the menu for docs asks once when it is built and not
    // when its entries are triggered, and that an aggregate's menu does not ask at all.
    std::atomic<int> asked = 0;
    auto judge = [&](const std::string& path) {
        ++asked;
        return path != "/r/locked.zip";
    };

    QMenu* menu = NodeMenu::make(&f.model, f.n["docs"], &host, recorded.actions(), judge);
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("—") : a->text());
    EXPECT_EQ(texts, QStringList({"Abrir", "Mostrar en Finder", "—", "Marcar para eliminar", "Copiar ruta"}));
    entry(menu, "Marcar para eliminar")->trigger();
    EXPECT_TRUE(f.model.marked().contains(f.n["docs"]));
    entry(menu, "Mostrar en Finder")->trigger();
    entry(menu, "Copiar ruta")->trigger();
    // Triggered last because it changes the current folder. It goes through the model, so it
    // leaves no record among the callbacks.
    entry(menu, "Abrir")->trigger();
    EXPECT_EQ(f.model.current(), f.n["docs"]);
    EXPECT_EQ(recorded.calls,
              (std::vector<std::pair<std::string, std::string>>{{"reveal", "/r/docs"}, {"copy", "/r/docs"}}));
    EXPECT_EQ(asked, 1);

    // The aggregate's entries act on its folder; the protected file's mark entry is an inert label.
    recorded.calls.clear();
    QMenu* small = NodeMenu::make(&f.model, f.n["small"], &host, recorded.actions(), judge);
    entry(small, "Abrir con la app predeterminada")->trigger();
    EXPECT_EQ(recorded.calls, (std::vector<std::pair<std::string, std::string>>{{"open", "/r"}}));
    EXPECT_EQ(asked, 1);
    QMenu* locked = NodeMenu::make(&f.model, f.n["locked.zip"], &host, recorded.actions(), judge);
    ASSERT_NE(entry(locked, "Protegido"), nullptr);
    EXPECT_FALSE(entry(locked, "Protegido")->isEnabled());

    // A menu left open while a new tree arrives no longer touches its node, but still copies its path.
    recorded.calls.clear();
    // The menu has to hold the path itself, since copying still works after the tree was replaced.
    // The empty marks at the end also show that the new tree dropped the mark set on docs above.
    QMenu* stale = NodeMenu::make(&f.model, f.n["movie.mp4"], &host, recorded.actions(), judge);
    SizeTreeBuilder b;
    ASSERT_TRUE(MapFakes::load(f.model, *f.fakes, b.share(b.folder("/other", {b.file("/other/x", 5)}))));
    entry(stale, "Marcar para eliminar")->trigger();
    entry(stale, "Copiar ruta")->trigger();
    EXPECT_TRUE(f.model.marked().empty());
    EXPECT_EQ(recorded.calls, (std::vector<std::pair<std::string, std::string>>{{"copy", "/r/movie.mp4"}}));
}

TEST(NodeMenu, DefaultCopyPutsThePathOnTheClipboard) {
    // A known text goes in first, so earlier clipboard content cannot pass for the result. The
    // space and the ñ check that the path is neither escaped nor read in the wrong encoding.
    QGuiApplication::clipboard()->setText(QStringLiteral("antes"));
    NodeMenu::defaultActions().copyPath("/r/una carpeta/ñ");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("/r/una carpeta/ñ"));
}

// The rows are one Tab stop: the arrows move between rows, Space marks where a circle is offered, Return
// opens a folder.
TEST(InspectorPanel, KeyboardWalksRowsMarksAndOpens) {
    Fixture f;
    InspectorPanel panel(&f.model, f.n["r"], &f.guard, nullptr, Recorded().actions());
    panel.resize(300, 700);
    panel.show();
    panel.activateWindow();
    // Without an active window no widget has the keyboard focus, and `focusWidget` would stay
    // null.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    QWidget* rows = panel.rowsWidget();
    // How many stops come before the rows is left open, up to 10 Tabs. The panel receives the key
    // as long as nothing has the focus.
    for (int i = 0; i < 10 && QApplication::focusWidget() != rows; ++i)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &panel, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), rows);
    // Twenty Up presses are more than the seven rows, so the walk starts at the top row wherever
    // it was before. The row's index is then the number of Down presses, two for movie.mp4.
    auto moveTo = [&](const char* name) {
        for (int i = 0; i < 20; ++i)
            QTest::keyClick(rows, Qt::Key_Up);
        for (int i = 0; i < rowOf(panel, f.n[name]); ++i)
            QTest::keyClick(rows, Qt::Key_Down);
    };
    moveTo("movie.mp4");
    ASSERT_TRUE(waitUntil([&] {
        QTest::keyClick(rows, Qt::Key_Space); // once the guard has answered, the circle is there
        return f.model.marked().contains(f.n["movie.mp4"]);
    }));
    moveTo("locked.zip");
    QTest::keyClick(rows, Qt::Key_Space);
    EXPECT_FALSE(f.model.marked().contains(f.n["locked.zip"])) << "a protected row offers no mark";
    QtPicture::save(panel, "map/inspector-keyboard", {300, 640});
    moveTo("docs");
    QTest::keyClick(rows, Qt::Key_Return);
    EXPECT_EQ(f.model.current(), f.n["docs"]);
}
