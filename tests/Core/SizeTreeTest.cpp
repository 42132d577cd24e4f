/*
 * Covers the tree of sizes that a disk scan fills and the progress counter shared between threads.
 * Nodes are made by a SizeTree and handled as plain pointers; links to parents let a removal
 * correct the totals all the way up. The tests build small trees from the leaves upwards, change
 * them and compare sizes, counts and order at each level. The progress tests check that a reader
 * sees consistent figures while another thread adds to them, and that cancelling does not stop the
 * counting.
 */
#include "Core/DiskScanner.h"

#include <gtest/gtest.h>

#include <thread>
#include <unordered_set>

namespace {

constexpr int64_t MiB = 1024 * 1024;

// The tree owns the nodes, so pointers returned by the helpers are valid while the fixture, or
// another handle on its tree, is alive.
struct Fixture {
    std::shared_ptr<SizeTree> tree = SizeTree::create();
    FileNode* file(const std::string& url, int64_t size, int64_t count = 1) {
        return tree->make(url.substr(url.rfind('/') + 1), url, false, false, false, size, count);
    }
    // Sums sizes and counts from the children but keeps their order as given, so callers list them
    // largest first where order matters. The folder itself adds nothing to the count.
    FileNode* folder(const std::string& url, std::vector<FileNode*> children) {
        int64_t size = 0, count = 0;
        for (auto* c : children)
            size += c->size, count += c->itemCount;
        return tree->make(url.substr(url.rfind('/') + 1), url, true, false, false, size, count,
                          std::move(children));
    }
};

// The stated size of 5 differs from the children's 60 and must stay, which leaves correct sums and
// sorting to whoever builds the node.
TEST(FileNode, ConstructorSetsEveryChildsParentAndNothingElse) {
    Fixture f;
    auto* a = f.file("/r/a", 30);
    auto* b = f.file("/r/b", 10);
    auto* c = f.file("/r/c", 20);
    // Passed unsorted with a wrong sum: the constructor neither sorts nor sums.
    auto* root = f.tree->make("r", "/r", true, false, false, 5, 2, {b, a, c});
    EXPECT_EQ(root->children, (std::vector<FileNode*>{b, a, c}));
    EXPECT_EQ(root->size, 5);
    for (auto* child : root->children)
        EXPECT_EQ(child->parent, root);
    EXPECT_EQ(root->parent, nullptr);
    EXPECT_EQ(f.tree->make("e", "/e", true, false, false, 0, 1)->children.size(), 0u);
}

TEST(FileNode, CanDrillOnlyForFoldersWithChildrenThatAreNotPackages) {
    Fixture f;
    auto* leaf = f.file("/r/x", 1);
    // An aggregate stands for several small files but has no children to open. A package has a
    // child here and is still refused, so having children is not enough.
    struct Case {
        const char* what;
        FileNode* node;
        bool expected;
    } cases[] = {
        {"file", f.file("/r/f", 1), false},
        {"aggregate", f.tree->make("2 archivos pequeños", "/r", false, false, true, 2, 2), false},
        {"package with children", f.tree->make("A.app", "/r/A.app", true, true, false, 1, 1, {leaf}), false},
        {"empty folder", f.tree->make("e", "/r/e", true, false, false, 0, 1), false},
        {"folder with a child", f.folder("/r/d", {f.file("/r/d/y", 1)}), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.node->canDrill(), c.expected) << c.what;
}

TEST(FileNode, AncestorsRunFromTheTopDownToTheNodeItself) {
    Fixture f;
    auto* deep = f.file("/r/a/b/c", 1);
    auto* b = f.folder("/r/a/b", {deep});
    auto* a = f.folder("/r/a", {b});
    auto* root = f.folder("/r", {a});
    EXPECT_EQ(root->ancestors(), (std::vector<FileNode*>{root}));
    EXPECT_EQ(deep->ancestors(), (std::vector<FileNode*>{root, a, b, deep}));
}

// Two nodes with the same location, size and count remain separate entries, and adding the first
// one twice does not add a third.
TEST(FileNode, IdentityNotContentMakesTwoNodesDifferent) {
    Fixture f;
    auto* one = f.file("/r/same", 7);
    auto* two = f.file("/r/same", 7);
    std::unordered_set<FileNode*> set{one, two, one};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_TRUE(*one == *one);
    EXPECT_FALSE(*one == *two);
}

TEST(FileNode, RemoveLowersEveryAncestorByTheChildsValuesAndLeavesTheChildAlone) {
    Fixture f;
    auto* inner = f.file("/r/a/b/big/x", 10 * MiB, 7);
    auto* big = f.folder("/r/a/b/big", {inner});
    auto* other = f.file("/r/a/b/o", 3 * MiB);
    auto* b = f.folder("/r/a/b", {big, other});
    auto* a = f.folder("/r/a", {b});
    auto* aggregate = f.tree->make("1 archivo pequeño", "/r", false, false, true, MiB, 1);
    auto* root = f.folder("/r", {a, aggregate});
    // The root starts at 14 MiB and 9 items: 10 MiB with 7, 3 MiB with 1, and the aggregate's 1
    // MiB with 1. Removing "big" leaves 4 MiB and 2 items.
    const int64_t rootSize = root->size, rootCount = root->itemCount;

    b->remove(big);
    EXPECT_EQ(b->children, (std::vector<FileNode*>{other}));
    EXPECT_EQ(b->size, 3 * MiB);
    EXPECT_EQ(a->size, 3 * MiB);
    EXPECT_EQ(root->size, rootSize - 10 * MiB);
    EXPECT_EQ(root->itemCount, rootCount - 7);
    EXPECT_EQ(big->size, 10 * MiB);
    // The removed node still points to its former parent, although the parent no longer lists it.
    // Code that holds such a node cannot tell from its parent that it was removed.
    EXPECT_EQ(big->parent, b);
    EXPECT_EQ(big->children, (std::vector<FileNode*>{inner}));

    // A folder and its own aggregate share a location; only the aggregate goes.
    root->remove(aggregate);
    EXPECT_EQ(root->children, (std::vector<FileNode*>{a}));
}

// Before the removal, p holds 10 + 5 + 3 + 2 = 20 MiB and precedes q with 18. Taking 8 MiB from
// "a" leaves it 2 and p 12, so the order changes on two levels.
TEST(FileNode, RemoveKeepsEveryLevelLargestFirst) {
    // Emptying "a" must move it below its siblings, and its shrunk parent below its own.
    Fixture f;
    auto* x = f.file("/r/p/a/x", 8 * MiB);
    auto* y = f.file("/r/p/a/y", 2 * MiB);
    auto* a = f.folder("/r/p/a", {x, y});
    auto* b = f.file("/r/p/b", 5 * MiB);
    auto* c = f.file("/r/p/c", 3 * MiB);
    auto* d = f.file("/r/p/d", 2 * MiB);
    auto* p = f.folder("/r/p", {a, b, c, d});
    auto* q = f.file("/r/q", 18 * MiB);
    auto* root = f.folder("/r", {p, q});
    ASSERT_EQ(root->children, (std::vector<FileNode*>{p, q}));

    a->remove(x);
    EXPECT_EQ(p->children, (std::vector<FileNode*>{b, c, a, d})); // a (2 MiB) stays before d: stable
    EXPECT_EQ(root->children, (std::vector<FileNode*>{q, p}));
    EXPECT_EQ(a->children, (std::vector<FileNode*>{y}));
}

// The handle to the child shares ownership with the handle to the root. When the block ends, the
// fixture and its own reference are gone, yet the parent can still be read through the child.
TEST(FileNode, AnyHandleKeepsTheWholeTreeAlive) {
    std::shared_ptr<FileNode> kept;
    {
        Fixture f;
        auto* child = f.file("/r/c", 1);
        auto root = f.tree->share(f.folder("/r", {child}));
        kept = std::shared_ptr<FileNode>(root, child);
    }
    ASSERT_NE(kept->parent, nullptr);
    EXPECT_EQ(kept->parent->url, "/r");
}

TEST(ScanProgress, SnapshotShowsAllOrNoneOfEachAdd) {
    ScanProgress progress;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // Call number i adds one file and 1,000 bytes and names "/p/i", so in a consistent
        // snapshot the three values can be derived from each other. After three calls it shows 3
        // files, 3,000 bytes and "/p/3"; any other mixture means that an update was seen half
        // done.
        for (int i = 1; !stop; ++i)
            progress.add(1, 1000, "/p/" + std::to_string(i));
    });
    for (int i = 0; i < 20000; ++i) {
        const auto s = progress.snapshot();
        ASSERT_EQ(s.bytes, s.files * 1000);
        if (s.files > 0) {
            ASSERT_EQ(s.current, "/p/" + std::to_string(s.files));
        }
    }
    stop = true;
    writer.join();
}

// An add after the cancel is still counted and does not clear the flag. A scan has to ask for the
// flag itself to stop.
TEST(ScanProgress, CancelStaysSet) {
    ScanProgress progress;
    EXPECT_FALSE(progress.isCancelled());
    progress.cancel();
    progress.add(1, 1, "/x");
    EXPECT_TRUE(progress.isCancelled());
    EXPECT_EQ(progress.snapshot(), (ScanProgress::Snapshot{1, 1, "/x"}));
}

} // namespace
