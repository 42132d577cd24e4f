/*
 * Checks circle packing at two levels: CirclePack::pack on plain lists of radii, then
 * BubbleLayout, which places a folder's children as circles inside the folder's own unit circle.
 * The small cases compare exact coordinates, while the random ones check the properties a packing
 * has to keep: order, no overlap and a radius that encloses everything. Folder builds a one-level
 * SizeTree for the layout tests. BubbleLayout caches what it has packed, so a test has to change
 * the tree before the first request or pass a new revision to reset.
 */
#include "Core/CirclePack.h"

#include "Core/DiskScanner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

constexpr double eps = 1e-12;

void expectCircle(const PackedCircle& actual, const PackedCircle& expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, eps) << what;
    EXPECT_NEAR(actual.y, expected.y, eps) << what;
    EXPECT_NEAR(actual.r, expected.r, eps) << what;
}

TEST(CirclePack, ExactSmallCases) {
    // Three unit circles touch when their centres form a triangle of side 2 and height 2h =
    // sqrt(3). The packing is centred at half that height, so the lower centres lie hypot(1, h) =
    // sqrt(7)/2 from the origin, and adding the radius 1 gives the expected total.
    const double h = std::sqrt(3.0) / 2;
    struct Case {
        const char* what;
        std::vector<double> radii;
        std::vector<PackedCircle> circles;
        double radius;
    } cases[] = {
        {"none", {}, {}, 0},
        {"one", {5}, {{0, 0, 5}}, 5},
        {"two equal", {1, 1}, {{-1, 0, 1}, {1, 0, 1}}, 2},
        {"zero radius", {0, 2}, {{-2, 0, 1e-9}, {1e-9, 0, 2}}, 2 + 1e-9},
        {"three equal", {1, 1, 1}, {{-1, -h, 1}, {1, -h, 1}, {0, h, 1}}, 1 + std::sqrt(7.0) / 2},
    };
    for (const auto& c : cases) {
        const auto packing = CirclePack::pack(c.radii);
        ASSERT_EQ(packing.circles.size(), c.circles.size()) << c.what;
        for (size_t i = 0; i < c.circles.size(); ++i)
            expectCircle(packing.circles[i], c.circles[i], c.what);
        EXPECT_NEAR(packing.radius, c.radius, eps) << c.what;
    }
}

TEST(CirclePack, RandomPackingsDoNotOverlapAndFitTheirRadius) {
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        // Between 0 and 89 radii, about one in ten of them zero, which pack has to raise to 1e-9.
        // The fixed seed makes a failing round repeatable.
        std::vector<double> radii(random() % 90);
        for (double& r : radii)
            r = random() % 10 == 0 ? 0 : std::sqrt(double(random() % 1'000'000'000));
        const auto packing = CirclePack::pack(radii);
        ASSERT_EQ(packing.circles.size(), radii.size());
        ASSERT_FALSE(std::isnan(packing.radius));
        for (size_t i = 0; i < radii.size(); ++i) {
            const auto& a = packing.circles[i];
            ASSERT_FALSE(std::isnan(a.x) || std::isnan(a.y)) << round;
            ASSERT_EQ(a.r, radii[i] > 1e-9 ? radii[i] : 1e-9) << round; // input order kept
            ASSERT_LE(std::hypot(a.x, a.y) + a.r, packing.radius * (1 + 1e-12)) << round;
            for (size_t j = 0; j < i; ++j) {
                const auto& b = packing.circles[j];
                // The slack grows with the radii, which reach about 31,623 (the root of 1e9): two
                // circles of that size may overlap by about 6.4e-5.
                const double tolerance = 1e-6 + 1e-9 * (a.r + b.r);
                ASSERT_GE(std::hypot(a.x - b.x, a.y - b.y), a.r + b.r - tolerance)
                    << round << ": " << i << "," << j;
            }
        }
    }
}

struct Folder {
    std::shared_ptr<SizeTree> tree = SizeTree::create();
    FileNode* root = nullptr;
    std::vector<FileNode*> kids;
    // Children of the given sizes, in the given (largest-first) order.
    explicit Folder(const std::vector<int64_t>& sizes) {
        for (size_t i = 0; i < sizes.size(); ++i) {
            std::string name = std::to_string(i);
            kids.push_back(tree->make(name, "/r/" + name, true, false, false, sizes[i], 1));
        }
        int64_t total = 0;
        for (auto s : sizes)
            total += s;
        root = tree->make("r", "/r", true, false, false, total, int64_t(sizes.size()), kids);
    }
};

TEST(BubbleLayout, PacksTheEightyLargestAndGivesTheRestTheParentsCircle) {
    std::vector<int64_t> sizes;
    for (int i = 0; i < 100; ++i)
        sizes.push_back(1000 - i);
    sizes.push_back(0);
    Folder f(sizes);
    BubbleLayout layout;
    layout.reset(0);
    const auto& packed = layout.packedChildren(*f.root);
    ASSERT_EQ(packed.size(), 80u);
    for (size_t i = 0; i < packed.size(); ++i) {
        EXPECT_EQ(packed[i].node, f.kids[i]);
        EXPECT_LE(std::hypot(packed[i].circle.x, packed[i].circle.y) + packed[i].circle.r, 0.94 + 1e-12);
    }
    expectCircle(layout.circle(*f.root), {0, 0, 1}, "root");
    expectCircle(layout.circle(*f.kids[80]), {0, 0, 1}, "81st");
    expectCircle(layout.circle(*f.kids[100]), {0, 0, 1}, "size 0");

    // A grandchild's absolute circle chains through its parent's.
    auto* grandchild = f.tree->make("g", "/r/c0/g", false, false, false, 10, 1);
    // Linked by hand in both directions, and before kids[0] is packed for the first time, since a
    // cached packing would lack the grandchild.
    f.kids[0]->children.push_back(grandchild);
    grandchild->parent = f.kids[0];
    const PackedCircle parent = layout.circle(*f.kids[0]);
    expectCircle(parent, packed[0].circle, "child in root units");
    const PackedCircle inner = layout.packedChildren(*f.kids[0])[0].circle;
    expectCircle(layout.circle(*grandchild),
                 {parent.x + parent.r * inner.x, parent.y + parent.r * inner.y, parent.r * inner.r},
                 "grandchild");

    Folder empty({0, 0});
    EXPECT_TRUE(layout.packedChildren(*empty.root).empty());
}

TEST(BubbleLayout, ResetKeepsTheCachesForTheSameRevisionOnly) {
    Folder f({30, 20, 10});
    BubbleLayout layout;
    layout.reset(4);
    ASSERT_EQ(layout.packedChildren(*f.root).size(), 3u);
    const PackedCircle before = layout.circle(*f.kids[2]);
    // Changes the tree without telling the layout: while the revision stays at 4, three circles
    // show that the cache answered.
    f.root->remove(f.kids[0]);

    layout.reset(4);
    EXPECT_EQ(layout.packedChildren(*f.root).size(), 3u);
    EXPECT_EQ(layout.circle(*f.kids[2]), before);

    layout.reset(5);
    EXPECT_EQ(layout.packedChildren(*f.root).size(), 2u);
    EXPECT_NE(layout.circle(*f.kids[2]), before);
    EXPECT_EQ(layout.revision(), 5);
}

} // namespace
