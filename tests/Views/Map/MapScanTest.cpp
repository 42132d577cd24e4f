// The map pane on the real engines: a fixture home folder scanned, drawn, walked down and up, an item marked
// and deleted after confirmation. Leaves a picture of each step.
#include "Views/Map/MapView.h"

#include "App/Models/AppState.h"
#include "Core/Format.h"
#include "Views/Map/BubbleMapView.h"
#include "Views/Shell/RootView.h"
#include "support/FakeState.h"
#include "support/ProcessHome.h"
#include "support/QtPicture.h"
#include "support/QtWait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The constant is 64-bit, so products such as 48 * MiB (50331648) and sums of sizes are worked out
// as int64_t, the type the tree's sizes are compared in.
constexpr int64_t MiB = 1 << 20;

// Looks at direct children only, by exact name, and returns null when there is none. The tests
// rely on both answers: a node to act on, and null as proof that a folder has left the map.
FileNode* child(FileNode* folder, const std::string& name) {
    for (FileNode* c : folder->children)
        if (c->name == name) return c;
    return nullptr;
}

// A view without a bubble map passes the wait at once. Running out of the 3 seconds is not
// reported as a failure, and the extra spin covers motions that the map's own flag does not tell
// of.
void still(MapView& view) {
    waitUntil([&] { return !view.bubbleMap() || !view.bubbleMap()->isAnimating(); }, 3000);
    spin(Animation::reflow().durationMs() + 50);
}

// A home folder with a few large files in folders of their own, many small ones, and a Library.
std::string makeHome(TempTree& home) {
    home.file("Movies/vacaciones.mov", 48 * MiB);
    home.file("Movies/trailer.mp4", 12 * MiB);
    home.file("Proyectos/app/build/app.o", 24 * MiB);
    for (int i = 0; i < 10; ++i)
        home.file("Proyectos/app/src/f" + std::to_string(i) + ".swift", 64 * 1024);
    for (int i = 0; i < 4; ++i)
        home.file("Proyectos/web/node_modules/lib" + std::to_string(i) + ".js", 3 * MiB);
    home.file("Proyectos/web/dist.zip", 9 * MiB);
    home.file("Documentos/informe.pdf", 6 * MiB);
    home.file("Documentos/presupuesto.xlsx", 3 * MiB);
    for (int i = 0; i < 30; ++i)
        home.file("Documentos/notas/n" + std::to_string(i) + ".txt", 100 * 1024);
    // Descargas holds nothing but this file, so the returned path is enough to see on the disk
    // whether deleting the folder worked.
    const std::string installer = home.file("Descargas/instalador.dmg", 30 * MiB);
    for (int i = 0; i < 40; ++i)
        home.file("Música/pista" + std::to_string(i) + ".m4a", 512 * 1024);
    home.file("Library/Caches/com.ejemplo/cache.db", 8 * MiB);
    return installer;
}

} // namespace

TEST(MapScan, ScansDrawsWalksMarksAndDeletesAHomeFolder) {
    TempTree& home = processHome();
    const std::string installer = makeHome(home);

    MapModel model; // the real scanner, guard and deleter
    MapView view(&model);
    view.resize(1100, 760);
    view.show();

    model.scan(MapModel::Scope::home());
    // The scan runs in the background. Both conditions are needed: a root to look at, and no scan
    // still at work on it.
    ASSERT_TRUE(waitUntil([&] { return model.root() != nullptr && !model.isScanning(); }, 20000));
    FileNode* root = model.root();
    EXPECT_EQ(root->url, home.root());
    EXPECT_EQ(view.title(), QString::fromStdString(root->name));
    ASSERT_NE(view.bubbleMap(), nullptr);
    still(view);
    const QImage first = QtPicture::render(view, view.size());
    EXPECT_FALSE(QtPicture::isBlank(first));
    QtPicture::save(first, "map/scan-1-root");

    // Down into a folder through its bubble, and back up with "Atrás".
    FileNode* projects = child(root, "Proyectos");
    ASSERT_NE(projects, nullptr);
    BubbleMapView* map = view.bubbleMap();
    // The layout's circle is turned into a point of the widget through the scene's camera. The
    // camera has to be at rest, hence still() above, or the click could miss the bubble.
    const auto disc = BubbleMap::place(map->scene().camera, map->layout().circle(*projects));
    QTest::mouseClick(map, Qt::LeftButton, {}, QPoint(int(disc.x), int(disc.y)));
    ASSERT_EQ(model.current(), projects);
    still(view);
    QtPicture::save(view, "map/scan-2-folder");
    QTest::mouseClick(view.backButton(), Qt::LeftButton);
    ASSERT_EQ(model.current(), root);

    // Mark the downloads folder, confirm, and it is gone from the disk and from the map.
    FileNode* downloads = child(root, "Descargas");
    ASSERT_NE(downloads, nullptr);
    // Both sizes are noted before the deletion, because the downloads node leaves the tree and
    // must not be read afterwards.
    const int64_t before = root->size;
    const int64_t size = downloads->size;
    model.toggleMark(downloads);
    ASSERT_TRUE(model.marked().contains(downloads));
    still(view);
    QtPicture::save(view, "map/scan-3-marked");

    QTest::mouseClick(view.selectionBar()->deleteButton(), Qt::LeftButton);
    ASSERT_NE(view.confirmation(), nullptr);
    view.confirmation()->findChild<QAbstractButton*>("confirm")->click();
    // Waiting for isDeleting() alone could succeed before the deletion has begun. The mark is
    // still set at that point, so the empty set shows that it has really finished.
    ASSERT_TRUE(waitUntil([&] { return !model.isDeleting() && model.marked().empty(); }, 10000));
    EXPECT_FALSE(TempTree::exists(installer));
    EXPECT_EQ(child(root, "Descargas"), nullptr);
    // The same root pointer is used as before: the deletion takes the folder out of the existing
    // tree and lowers the totals above it, without a new scan.
    EXPECT_EQ(root->size, before - size);
    still(view);
    QtPicture::save(view, "map/scan-4-deleted");
}

TEST(MapScan, TheMainWindowsMapPaneScansTheHomeFolder) {
    TempTree& home = processHome();
    // Fills the home again, so the installer is there even after the test above has deleted it.
    makeHome(home);
    FakeState fake;
    AppStateServices services = fake.services;
    // Only the map's engines are replaced in this copy; the other services stay the fakes. It has
    // to happen before AppState is built from them.
    services.map = MapModel::Engines{}; // the real scanner, guard and deleter
    AppState state(services);
    RootViewServices views;
    views.openSettings = [] {};
    RootView root(state, views);
    root.resize(1280, 820);
    root.show();
    state.setSection(Pane::map);
    auto* pane = qobject_cast<MapView*>(root.paneView());
    ASSERT_NE(pane, nullptr);
    QTest::mouseClick(pane->emptyState()->homeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return state.map()->root() && !state.map()->isScanning(); }, 20000));
    EXPECT_EQ(state.map()->root()->url, home.root());
    state.map()->toggleMark(child(state.map()->root(), "Descargas"));
    // The badge follows the model directly: one mark reads "1" with no wait in between.
    EXPECT_EQ(root.sidebar()->shownBadge(Pane::map), QStringLiteral("1"));
    still(*pane);
    QtPicture::save(root, "map/window-map-pane", {1280, 820});
}
