// The bubble map widget: pointer input, hover shared through the model, the layout cache per revision,
// the node menu and what assistive technology sees.
#include "Views/Map/BubbleMapView.h"

#include "App/Models/MapModel.h"
#include "support/MapFakes.h"
#include "support/QtPicture.h"
#include "support/SizeTreeBuilder.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <map>

namespace {

struct Fixture : MapFixture {
    // The model lives in the base class, so the view, which holds a pointer to it, is destroyed
    // first.
    std::unique_ptr<BubbleMapView> view;

    // /home/u: Proyectos (two folders), Fotos (files), Vídeo.mov, small files, Sistema.bin (protected)
    Fixture() {
        SizeTreeBuilder b;
        n["web"] = b.folder("/home/u/Proyectos/web", {b.file("/home/u/Proyectos/web/a", 300 * MiB),
                                                      b.file("/home/u/Proyectos/web/b", 200 * MiB)});
        n["app"] = b.folder("/home/u/Proyectos/app", {b.file("/home/u/Proyectos/app/c", 350 * MiB)});
        n["Proyectos"] = b.folder("/home/u/Proyectos", {n["web"], n["app"]});
        n["Fotos"] = b.folder("/home/u/Fotos", {b.file("/home/u/Fotos/1.jpg", 300 * MiB),
                                                b.file("/home/u/Fotos/2.jpg", 250 * MiB)});
        n["Vídeo.mov"] = b.file("/home/u/Vídeo.mov", 500 * MiB);
        n["small"] = b.aggregate("/home/u", 250 * MiB, 90);
        n["Sistema.bin"] = b.file("/home/u/Sistema.bin", 250 * MiB);
        n["u"] =
            b.folder("/home/u", {n["Proyectos"], n["Fotos"], n["Vídeo.mov"], n["small"], n["Sistema.bin"]});
        fakes->protectedPaths = {"/home/u/Sistema.bin"};
        EXPECT_TRUE(MapFakes::load(model, *fakes, b.share(n["u"])));
        view = std::make_unique<BubbleMapView>(&model, nullptr, NodeMenu::Actions{});
        view->resize(640, 600);
        view->show();
        settle();
    }
    void settle() {
        // Pending events run first, because a resize, show or model change waiting there may start
        // the animation whose end is then awaited. Asking `isAnimating` at once could find it not
        // yet started.
        QApplication::processEvents();
        EXPECT_TRUE(waitUntil([&] { return !view->isAnimating(); }, 3000));
    }
    // Camera and layout are both read from the view, so they belong together. The result holds for
    // the folder on screen at the time; ask again once the folder or the tree has changed.
    BubbleMap::Disc disc(const FileNode* node) {
        BubbleLayout& layout = view->layout();
        return BubbleMap::place(view->scene().camera, layout.circle(*node));
    }
    QPoint centre(const FileNode* node) {
        const auto d = disc(node);
        return {int(d.x), int(d.y)};
    }
};

} // namespace

TEST(BubbleMapView, ClicksOpenMarkOrGoUp) {
    Fixture f;
    // The cases share one model and run in order, so marks carry over: the third row unmarks what
    // the second marked. The corner rows have no node whose mark could be read, hence their -1.
    struct Case {
        const char* what;
        const char* start;   // the folder on screen
        const char* target;  // the bubble pressed; "" for the empty corner
        const char* current; // the folder on screen after the press
        int marked;          // the target's mark afterwards: 1, 0, or -1 when not looked at
    } cases[] = {
        {"a folder opens", "u", "Proyectos", "Proyectos", 0},
        {"a file marks", "u", "Vídeo.mov", "u", 1},
        {"a marked file unmarks", "u", "Vídeo.mov", "u", 0},
        {"small files do nothing", "u", "small", "u", 0},
        {"a protected file does nothing", "u", "Sistema.bin", "u", 0},
        {"the corner at the root does nothing", "u", "", "u", -1},
        {"the corner inside a folder goes up", "Proyectos", "", "u", -1},
        {"a context circle goes up", "Proyectos", "Fotos", "u", 0},
        {"a grandchild opens its child", "u", "web", "Proyectos", 0},
    };
    for (const auto& c : cases) {
        f.model.open(f.n[c.start]);
        ASSERT_EQ(f.model.current(), f.n[c.start]) << c.what;
        // The point is taken after the start folder is opened, since a bubble's position depends
        // on the focus. The corner (2, 2) is about 436 pixels from the centre of a 640 x 600 view,
        // while a circle fitted to the shorter side has a radius of at most 300.
        const QPoint at = *c.target ? f.centre(f.n[c.target]) : QPoint(2, 2);
        QTest::mouseClick(f.view.get(), Qt::LeftButton, {}, at);
        EXPECT_EQ(f.model.current(), f.n[c.current]) << c.what;
        if (c.marked >= 0) {
            EXPECT_EQ(f.model.marked().contains(f.n[c.target]), c.marked == 1) << c.what;
        }
    }
}

TEST(BubbleMapView, HoverIsSharedAndOnlyCleanedByItsOwnBubble) {
    Fixture f;
    QWidget* v = f.view.get();
    QTest::mouseMove(v, QPoint(1, 1));
    QTest::mouseMove(v, f.centre(f.n["Fotos"]));
    EXPECT_EQ(f.model.hovered(), f.n["Fotos"]);
    // Straight onto a neighbour: the neighbour keeps the hover.
    QTest::mouseMove(v, f.centre(f.n["Vídeo.mov"]));
    EXPECT_EQ(f.model.hovered(), f.n["Vídeo.mov"]);
    QTest::mouseMove(v, QPoint(3, 3));
    EXPECT_EQ(f.model.hovered(), nullptr);

    // A hover taken elsewhere (an inspector row) is not cleared by a bubble that does not hold it.
    QTest::mouseMove(v, f.centre(f.n["Fotos"]));
    f.model.setHovered(f.n["Proyectos"]);
    QTest::mouseMove(v, QPoint(4, 4));
    EXPECT_EQ(f.model.hovered(), f.n["Proyectos"]);
    // Going back to Fotos takes the hover from Proyectos again. The null after the leave event
    // shows this too, since the view does not clear a hover held by another node.
    QTest::mouseMove(v, f.centre(f.n["Fotos"]));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(v, &leave);
    EXPECT_EQ(f.model.hovered(), nullptr);
}

TEST(BubbleMapView, LayoutFollowsTheRevisionAndDeletedBubblesGo) {
    Fixture f;
    EXPECT_EQ(f.view->layout().revision(), f.model.revision());
    f.model.toggleMark(f.n["Vídeo.mov"]);
    f.model.deleteMarked();
    // The deletion finishes in the background, so the test waits for it, and then for any
    // animation, before it looks at the scene.
    ASSERT_TRUE(waitUntil([&] { return !f.model.isDeleting(); }));
    f.settle();
    const auto scene = f.view->scene();
    EXPECT_EQ(f.view->layout().revision(), f.model.revision());
    // Only addresses are compared; the deleted node is not dereferenced, as it need not exist any
    // more.
    for (const auto& item : scene.items)
        EXPECT_NE(item.node, f.n["Vídeo.mov"]);
}

TEST(BubbleMapView, ChildBubblesHaveTheMenuAndAreButtonsForAssistiveTechnology) {
    Fixture f;
    const auto scene = f.view->scene();
    std::vector<FileNode*> children;
    for (const auto& item : scene.items)
        if (item.role == BubbleMap::Role::child) children.push_back(item.node);
    // The order matters as much as the count: accessible child i must carry the name of the i-th
    // child bubble in the scene. The frame is in the scene too, but is not exposed.
    ASSERT_EQ(children.size(), 5u);

    QAccessibleInterface* map = QAccessible::queryAccessibleInterface(f.view.get());
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->childCount(), 5);
    for (int i = 0; i < 5; ++i) {
        QAccessibleInterface* child = map->child(i);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->role(), QAccessible::Button);
        EXPECT_EQ(child->text(QAccessible::Name),
                  QString::fromStdString(BubbleMap::accessibleName(*children[i])));
    }

    // The secondary click: a menu on a child, none on the background.
    QContextMenuEvent onChild(QContextMenuEvent::Mouse, f.centre(f.n["Fotos"]),
                              f.view->mapToGlobal(f.centre(f.n["Fotos"])));
    // `sendEvent` returns only when the handler has, so the menu must open without blocking;
    // otherwise the search below would not run until it closed.
    QApplication::sendEvent(f.view.get(), &onChild);
    auto* menu = f.view->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().first()->text(), "Abrir");
    menu->close();
    QApplication::processEvents();
    QContextMenuEvent onBackground(QContextMenuEvent::Mouse, QPoint(2, 2), f.view->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(f.view.get(), &onBackground);
    // `processEvents` does not carry out deferred deletions, so they are flushed here. Otherwise
    // the first menu could still be a child of the view and be taken for one opened on the
    // background.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(f.view->findChild<QMenu*>(), nullptr);
}

TEST(BubbleMapView, Pictures) {
    Fixture f;
    f.model.toggleMark(f.n["Vídeo.mov"]);
    QTest::mouseMove(f.view.get(), QPoint(1, 1));
    QTest::mouseMove(f.view.get(), f.centre(f.n["Fotos"]));
    f.settle();
    EXPECT_EQ(f.model.hovered(), f.n["Fotos"]);
    // Rendering must not disturb the pointer state, so the hover is checked on both sides of it.
    // Only blankness is tested; the saved pictures are not compared with anything here.
    const QImage root = QtPicture::render(*f.view, {640, 600});
    EXPECT_EQ(f.model.hovered(), f.n["Fotos"]);
    EXPECT_FALSE(QtPicture::isBlank(root));
    QtPicture::save(root, "map/bubbles-root-marked-hovered");
    f.model.open(f.n["Proyectos"]);
    f.settle();
    QtPicture::save(*f.view, "map/bubbles-folder", {640, 600});
}

// A label drawn again at rest becomes an image; every folder visited within one revision keeps its label
// layouts, but their images stay within a budget.
TEST(BubbleMapView, LabelImagesStayWithinTheirBudgetAcrossFolders) {
    MapFixture f;
    SizeTreeBuilder b;
    std::vector<FileNode*> folders;
    for (int i = 0; i < 40; ++i) {
        const std::string folder = "/h/d" + std::to_string(i);
        std::vector<FileNode*> children;
        for (int j = 0; j < 40; ++j) {
            const std::string path = folder + "/carpeta con nombre largo " + std::to_string(j);
            children.push_back(b.folder(path, {b.file(path + "/f", (50 + j) * MiB)}));
        }
        folders.push_back(b.folder(folder, children));
    }
    ASSERT_TRUE(MapFakes::load(f.model, *f.fakes, b.share(b.folder("/h", folders))));
    // This view is never shown. Scenes are built and painted by hand through the view's own layout
    // at the model's current revision, and no new tree is loaded between folders.
    BubbleMapView view(&f.model, nullptr, NodeMenu::Actions{});
    QImage image(1400, 1400, QImage::Format_ARGB32_Premultiplied);
    // Zero also means not measured yet. The value is taken after the second drawing of the first
    // folder, the one that makes images, and is the unit for both limits at the end.
    qsizetype firstFolder = 0;
    for (FileNode* folder : folders) {
        const auto scene = BubbleMap::build(view.layout(), *folder, f.model.revision(), 1400, 1400);
        QPainter painter(&image);
        view.paintScene(painter, scene);
        EXPECT_EQ(view.labelImageBytes(), firstFolder ? view.labelImageBytes() : 0)
            << "a folder's first drawing makes no images";
        view.paintScene(painter, scene); // drawn again, as a hover does
        if (!firstFolder) firstFolder = view.labelImageBytes();
    }
    EXPECT_GT(firstFolder, 0);
    // Up to two folders' worth of images may stand above the 16 MiB (16,777,216 bytes). The check
    // after it keeps this one from passing for lack of images: 40 folders outgrow the budget only
    // if the first takes more than 419,430 bytes.
    EXPECT_LE(view.labelImageBytes(), (16 << 20) + 2 * firstFolder);
    EXPECT_GT(40 * firstFolder, 16 << 20) << "the folders must be able to outgrow the budget";
}
