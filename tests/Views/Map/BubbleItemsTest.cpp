// The bubble map's item list and hit test, apart from any painting.
#include "Views/Map/BubbleItems.h"

#include "Core/FileKind.h"
#include "support/SizeTreeBuilder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace BubbleMap;

namespace {

constexpr int64_t MiB = 1 << 20;

// Items come back as copies in scene order, so an index into the result is also the item's place
// among those of its role.
std::vector<Item> withRole(const Scene& scene, Role role) {
    std::vector<Item> out;
    for (const auto& item : scene.items)
        if (item.role == role) out.push_back(item);
    return out;
}

// A folder of `count` equal folders, each holding `inner` equal files.
FileNode* grid(SizeTreeBuilder& b, const std::string& path, int count, int inner) {
    std::vector<FileNode*> kids;
    for (int i = 0; i < count; ++i) {
        const std::string sub = path + "/d" + std::to_string(i);
        std::vector<FileNode*> files;
        for (int j = 0; j < inner; ++j)
            files.push_back(b.file(sub + "/f" + std::to_string(j), 8 * MiB));
        kids.push_back(b.folder(sub, files));
    }
    return b.folder(path, kids);
}

} // namespace

TEST(BubbleItems, ScaleFitsTheFocusInTheShorterSide) {
    // The focus's radius takes 0.48 of the shorter side: radius 1 in 100 x 200 gives 0.48 × 100 /
    // 1 = 48, and halving the radius doubles the scale to 96. A zero or negative radius gives 1,
    // not an infinite or mirrored scale.
    struct Case {
        double r, w, h, k;
    } cases[] = {{1, 100, 200, 48}, {0.5, 300, 100, 96}, {0, 300, 100, 1}, {-1, 300, 100, 1}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(scale(c.r, c.w, c.h), c.k) << c.r << " " << c.w << "x" << c.h;

    // Here the scale is 0.48 × 200 / 0.5 = 192. The focus lands in the middle of the area with
    // radius 96; the second circle lies 0.5 to the right and 0.25 below, which puts it at (296,
    // 148) with radius 48.
    const Camera cam = camera({0.5, -0.25, 0.5}, 400, 200);
    EXPECT_EQ(place(cam, {0.5, -0.25, 0.5}), (Disc{200, 100, 96}));
    EXPECT_EQ(place(cam, {1, 0, 0.25}), (Disc{200 + 0.5 * 192, 100 + 0.25 * 192, 48}));
}

// With the root as focus there is no parent level around it, so the frame is the unit circle
// without a palette colour. The scale is 0.48 × 600 / 1 = 288.
TEST(BubbleItems, RootAsFocusHasNoContextAndASecondaryFrame) {
    SizeTreeBuilder b;
    FileNode* root =
        b.folder("/r", {b.file("/r/a", 40 * MiB), b.file("/r/b", 20 * MiB), b.file("/r/c", 10 * MiB)});
    BubbleLayout layout;
    const Scene scene = build(layout, *root, 1, 800, 600);

    EXPECT_TRUE(withRole(scene, Role::context).empty());
    const auto frames = withRole(scene, Role::frame);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].node, root);
    EXPECT_FALSE(frames[0].color.has_value());
    EXPECT_EQ(frames[0].circle, (PackedCircle{0, 0, 1}));
    EXPECT_DOUBLE_EQ(scene.camera.scale, 288);

    const auto children = withRole(scene, Role::child);
    ASSERT_EQ(children.size(), 3u);
    const NamedColor expected[] = {NamedColor::blue, NamedColor::purple, NamedColor::pink};
    for (size_t i = 0; i < children.size(); ++i) {
        EXPECT_EQ(children[i].node, root->children[i]);
        EXPECT_EQ(children[i].color, expected[i]);
        EXPECT_EQ(children[i].circle, layout.circle(*root->children[i]));
    }
    EXPECT_EQ(layout.revision(), 1);
}

TEST(BubbleItems, ColoursFollowPackedPositionsWhateverIsSkipped) {
    SizeTreeBuilder b;
    // At 50 MiB plus one byte the focus is third of five by size, between b and d. The pink frame
    // and d's orange below depend on that place, hence the assertion on index 2.
    FileNode* focus = b.folder("/r/c", {b.file("/r/c/x", 50 * MiB), b.file("/r/c/tiny", 1)});
    FileNode* root = b.folder("/r", {b.file("/r/a", 400 * MiB), b.file("/r/b", 300 * MiB), focus,
                                     b.file("/r/d", 10 * MiB), b.file("/r/empty", 0)});
    ASSERT_EQ(root->children[2], focus);
    BubbleLayout layout;
    const Scene scene = build(layout, *focus, 3, 600, 600);

    // The focus is skipped among its siblings yet keeps its place; the empty sibling is not packed at all.
    const auto context = withRole(scene, Role::context);
    ASSERT_EQ(context.size(), 3u);
    EXPECT_EQ(context[0].color, NamedColor::blue);
    EXPECT_EQ(context[1].color, NamedColor::purple);
    EXPECT_EQ(context[2].node->name, "d");
    EXPECT_EQ(context[2].color, NamedColor::orange);
    EXPECT_EQ(withRole(scene, Role::frame)[0].color, NamedColor::pink);

    // A child under 6 points is not drawn; the one before it keeps position 0.
    const auto children = withRole(scene, Role::child);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0].node->name, "x");
    EXPECT_EQ(children[0].color, NamedColor::blue);

    // The focus is centred whatever its place in the parent.
    EXPECT_EQ(place(scene.camera, layout.circle(*focus)), (Disc{300, 300, 288}));
}

TEST(BubbleItems, OnScreenThresholdsDecideWhatIsDrawn) {
    // The area's size moves one child across the 6-point and 36-point lines and its small file across the
    // 3-point line.
    SizeTreeBuilder b;
    FileNode* sub = b.folder("/r/sub", {b.file("/r/sub/big", 60 * MiB), b.file("/r/sub/small", MiB / 10)});
    FileNode* root = b.folder("/r", {b.file("/r/file", 120 * MiB), sub});
    BubbleLayout layout;
    // The radii are needed before any `build`, so the layout is filled first, with the same
    // revision the builds below pass. The sides worked out from these radii then fit the circles
    // that get drawn.
    layout.reset(1);
    const double subR = layout.circle(*sub).r;
    const double smallR = layout.circle(*sub->children[1]).r;
    // The small file must need a larger area to reach 3 points than its folder needs to reach 36.
    // Otherwise it would already show in the 36-point case, and the step from one grandchild to
    // two would be lost.
    ASSERT_GT(3 / smallR, 36 / subR);

    struct Case {
        const char* what;
        // Solved backwards from the wanted radius: a side of p / r / 0.48 draws a circle of radius
        // r at p points. If r were 0.5, 6.001 points would need a side of about 25.
        double side; // of a square area: the focus (the root) is 0.48 × side points wide per root unit
        bool subShown;
        int grandchildren;
    } cases[] = {
        {"under 6 points", 5.999 / subR / 0.48, false, 0},
        {"at 6 points, too small to host", 6.001 / subR / 0.48, true, 0},
        {"just under 36 points", 35.999 / subR / 0.48, true, 0},
        {"at 36 points, small file under 3", 36.001 / subR / 0.48, true, 1},
        {"small file at 3 points", 3.001 / smallR / 0.48, true, 2},
    };
    for (const auto& c : cases) {
        const Scene scene = build(layout, *root, 1, c.side, c.side);
        const auto children = withRole(scene, Role::child);
        const bool shown =
            std::any_of(children.begin(), children.end(), [&](const Item& i) { return i.node == sub; });
        EXPECT_EQ(shown, c.subShown) << c.what;
        const auto grand = withRole(scene, Role::grandchild);
        ASSERT_EQ(int(grand.size()), c.grandchildren) << c.what;
        for (size_t g = 0; g < grand.size(); ++g) {
            EXPECT_EQ(grand[g].node, sub->children[g]) << c.what;
            EXPECT_EQ(grand[g].color, Palette::colors()[g]) << c.what;
        }
    }
}

TEST(BubbleItems, OnlyFoldersThatOpenShowTheirChildren) {
    SizeTreeBuilder b;
    FileNode* kept = b.folder("/r/kept", {b.file("/r/kept/a", 30 * MiB), b.file("/r/kept/b", 20 * MiB)});
    FileNode* collapsed = b.folder("/r/collapsed"); // kept its size but no children
    // The size is set by hand because at zero the folder would not be packed, like the empty
    // sibling in the colour test, and the count of five children below would fail.
    collapsed->size = 50 * MiB;
    FileNode* root = b.folder("/r", {kept, collapsed, b.package("/r/App.app", 50 * MiB),
                                     b.aggregate("/r", 50 * MiB, 9), b.file("/r/movie.mp4", 50 * MiB)});
    BubbleLayout layout;
    const Scene scene = build(layout, *root, 1, 2000, 2000);
    for (const auto& item : withRole(scene, Role::grandchild))
        EXPECT_EQ(item.node->parent, kept) << item.node->name;
    EXPECT_EQ(withRole(scene, Role::grandchild).size(), 2u);
    EXPECT_EQ(withRole(scene, Role::child).size(), 5u);
}

TEST(BubbleItems, GrandchildBudgetIsComparedOncePerChild) {
    SizeTreeBuilder b;
    FileNode* root = grid(b, "/r", 80, 20);
    // The budget is compared with the running count before a child adds its grandchildren, and a
    // child that passes adds its full 16 of 20. So 16 stops after the first child, 17 lets the
    // second in and ends at 32, and 700 lets the 44th in at 688 and ends at 704.
    struct Case {
        int budget;
        int fullChildren; // children that add all 16, in order; the rest add none
    } cases[] = {{1, 1}, {16, 1}, {17, 2}, {700, 44}, {0, 0}};
    BubbleLayout layout;
    for (const auto& c : cases) {
        const Scene scene = build(layout, *root, 1, 4000, 4000, c.budget);
        std::vector<int> perChild;
        for (const auto& item : scene.items) {
            // The count relies on each child preceding its own grandchildren in the scene: a
            // grandchild is credited to the last child seen, and `back()` needs at least one.
            if (item.role == Role::child) perChild.push_back(0);
            if (item.role == Role::grandchild) ++perChild.back();
        }
        ASSERT_EQ(perChild.size(), 80u);
        for (int i = 0; i < 80; ++i)
            EXPECT_EQ(perChild[i], i < c.fullChildren ? 16 : 0) << c.budget << " child " << i;
    }
}

TEST(BubbleItems, AFocusBeyondThePackedChildrenIsFramedAtItsParentsCircle) {
    SizeTreeBuilder b;
    std::vector<FileNode*> kids;
    for (int i = 0; i < 85; ++i)
        kids.push_back(b.folder("/r/d" + std::to_string(i),
                                {b.file("/r/d" + std::to_string(i) + "/f", (100 - i) * MiB)}));
    FileNode* root = b.folder("/r", kids);
    FileNode* far = root->children[82];
    BubbleLayout layout;
    const Scene scene = build(layout, *far, 2, 500, 500);

    const auto frame = withRole(scene, Role::frame);
    ASSERT_EQ(frame.size(), 1u);
    // A focus without a packed circle falls back to the parent's unit circle and gets no colour.
    // It is not among the packed siblings either, so none is skipped and the context holds all 80.
    // Position 79 wraps round the 11 colours to 79 % 11 = 2.
    EXPECT_FALSE(frame[0].color.has_value());
    EXPECT_EQ(frame[0].circle, (PackedCircle{0, 0, 1}));
    const auto context = withRole(scene, Role::context);
    ASSERT_EQ(context.size(), 80u);
    EXPECT_EQ(context[79].node, root->children[79]);
    EXPECT_EQ(context[79].color, Palette::colors()[79 % 11]);
}

TEST(BubbleItems, HitsFallInsideChildCirclesOnly) {
    SizeTreeBuilder b;
    FileNode* sub = b.folder("/r/sub", {b.file("/r/sub/a", 30 * MiB), b.file("/r/sub/b", 30 * MiB)});
    FileNode* focus = b.folder("/r/focus", {sub});
    FileNode* root = b.folder("/r", {focus, b.file("/r/other", 50 * MiB)});
    BubbleLayout layout;
    const Scene scene = build(layout, *focus, 1, 1000, 1000);
    const Disc child = place(scene.camera, layout.circle(*sub));
    const Disc grand = place(scene.camera, layout.circle(*sub->children[0]));
    ASSERT_EQ(root->children[0], focus);
    const Disc context = place(scene.camera, layout.circle(*root->children[1]));
    const Disc frame = place(scene.camera, scene.camera.focus);
    // From 36 points on a child shows its grandchildren; below that, the case on a grandchild
    // would only probe plain child area.
    ASSERT_GT(child.radius, 36);
    // At 0.9 of the radius along one axis the point is inside. Along both axes it is 0.9 × √2 ≈
    // 1.27 radii away, outside the circle but within its bounding square, so a hit test on the
    // rectangle alone would fail.
    const double d = child.radius * 0.9;

    struct Case {
        const char* where;
        double x, y;
        FileNode* expected;
    } cases[] = {
        {"centre of the child", child.x, child.y, sub},
        {"just inside its edge", child.x + d, child.y, sub},
        {"corner of its square", child.x + d, child.y + d, nullptr},
        {"on a grandchild", grand.x, grand.y, sub},
        {"on a context circle", context.x, context.y, nullptr},
        {"inside the frame, off the child", frame.x, frame.y - 0.97 * frame.radius, nullptr},
        {"outside everything", 1, 1, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hit(scene, c.x, c.y), c.expected) << c.where;
}

TEST(BubbleItems, PaintOrderStacksByRoleKeepingBuildOrderWithin) {
    std::vector<Item> items;
    // The result holds indices, not items, ordered by layer: context (2), frame (4), children (0,
    // 3), grandchildren (1, 5). The nodes are null, since only the roles matter here.
    for (Role role :
         {Role::child, Role::grandchild, Role::context, Role::child, Role::frame, Role::grandchild})
        items.push_back({nullptr, role, std::nullopt, {}});
    EXPECT_EQ(paintOrder(items), (std::vector<size_t>{2, 4, 0, 3, 1, 5}));
}

TEST(BubbleItems, LabelAndBadgeSizes) {
    // The expected name sizes fit a fifth of the radius held between 10 and 16: 45 gives 9, raised
    // to 10; 200 gives 40, lowered to 16. The size text is 0.85 of that, and the width 1.5 radii,
    // or 0 when hidden. A label needs more than 30 points and a second line more than 70, so the
    // limits themselves fall on the lower side. The badge fits a third of the radius between 12
    // and 22, label or not.
    struct Case {
        double radius;
        Label label;
        double badge;
    } cases[] = {
        {30, {false, 1, 10, 8.5, 0}, 12},
        {30.5, {true, 1, 10, 8.5, 45.75}, 12},
        {45, {true, 1, 10, 8.5, 67.5}, 15},
        {70, {true, 1, 14, 14 * 0.85, 105}, 22},
        {70.5, {true, 2, 14.1, 14.1 * 0.85, 105.75}, 22},
        {200, {true, 2, 16, 16 * 0.85, 300}, 22},
    };
    for (const auto& c : cases) {
        const Label l = label(c.radius);
        EXPECT_EQ(l.shown, c.label.shown) << c.radius;
        EXPECT_EQ(l.nameLines, c.label.nameLines) << c.radius;
        EXPECT_DOUBLE_EQ(l.nameSize, c.label.nameSize) << c.radius;
        EXPECT_DOUBLE_EQ(l.sizeSize, c.label.sizeSize) << c.radius;
        EXPECT_DOUBLE_EQ(l.maxWidth, c.label.maxWidth) << c.radius;
        EXPECT_DOUBLE_EQ(badgeSize(c.radius), c.badge) << c.radius;
    }
}
