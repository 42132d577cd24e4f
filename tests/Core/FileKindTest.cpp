/*
 * Builds small file trees in memory and checks which kind each node gets and which colour a chart
 * position gets. The tree builder turns short relative paths into linked nodes, so that a rule
 * that looks at a node's parents has real ancestors to walk. Cases add nodes to shared trees while
 * they run, which makes the order of the rows part of the test. The colour checks need no parents
 * and use loose nodes.
 */
#include "Core/FileKind.h"

#include "Core/DiskScanner.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Builds a tree from slash-separated paths below a root; a trailing "/" makes a folder, a trailing "#" the
// aggregate of the folder it names.
class KindTree {
  public:
    // The root is stored under the empty path because add looks up "" as the parent of a path
    // without a slash.
    KindTree(const std::string& rootName, const std::string& rootUrl) {
        root_ = tree_->make(rootName, rootUrl, true, false, false, 0, 1);
        nodes_[""] = root_;
    }
    // Missing parents are made first by recursion: "T/a" calls add("T/"), which hangs T below the
    // root, and then a goes below T. An explicit add doesn't look for an existing node, so a
    // folder has to be listed before its contents; otherwise a second node for the same path takes
    // its place in the map. The argument must not be empty, since back() is read at once.
    FileNode* add(const std::string& relative) {
        const bool aggregate = relative.back() == '#';
        const bool folder = relative.back() == '/';
        const std::string path = (aggregate || folder) ? relative.substr(0, relative.size() - 1) : relative;
        const auto slash = path.rfind('/');
        const std::string parentPath = slash == std::string::npos ? "" : path.substr(0, slash);
        if (!aggregate && !nodes_.contains(parentPath)) add(parentPath + "/");
        // An aggregate hangs in the folder its path names, and that folder must have been added
        // before: at() throws for an unknown path, and the recursion above skips aggregates.
        FileNode* parent = nodes_.at(aggregate ? path : parentPath);
        const std::string name = aggregate ? "3 archivos pequeños" : path.substr(slash + 1);
        // An aggregate shares its folder's url. For the others a root url of "/" is dropped before
        // joining, so "usr" becomes "/usr" and not "//usr".
        const std::string url =
            aggregate ? parent->url : (parent->url == "/" ? "" : parent->url) + "/" + name;
        FileNode* node = tree_->make(name, url, folder, false, aggregate, 1, 1);
        node->parent = parent;
        parent->children.push_back(node);
        // An aggregate stays out of the map, because its path is that of its folder and would
        // replace it for later children.
        if (!aggregate) nodes_[path] = node;
        return node;
    }
    FileNode* root() const { return root_; }

  private:
    std::shared_ptr<SizeTree> tree_ = SizeTree::create();
    FileNode* root_;
    std::map<std::string, FileNode*> nodes_;
};

// Rows differ in one respect at a time: "Movies/" and "movies/" in case, "Library/" and
// "Library/Caches/" in depth, "usr/" and "usr/bin/" in distance from the disk's root.
TEST(FileKind, ClassifiesByTheFirstMatchingRule) {
    KindTree home("u", "/Users/u");
    KindTree disk("Macintosh HD", "/");
    struct Case {
        KindTree& tree;
        const char* path;
        FileKind expected;
    } cases[] = {
        {home, "Movies/", FileKind::video},
        {home, "Movies#", FileKind::other}, // an aggregate is other wherever it lies
        {home, "Movies/Foo.app/", FileKind::apps},
        {home, "Movies/sub/", FileKind::video},
        {home, "Movies/sub/clip", FileKind::video},
        {home, "Library/", FileKind::system},
        {home, "Library/Caches/", FileKind::cache},
        {home, "Library/Caches/notes.txt", FileKind::document}, // the extension comes before folder names
        {home, "Library/Caches/blob", FileKind::cache},
        {home, "Documents/", FileKind::document},
        {home, "Documents/Report.PDF", FileKind::document},
        {home, "Documents/node_modules/", FileKind::developer}, // own developer name before the walk
        {home, "Developer/", FileKind::developer},
        {home, "Developer/tool", FileKind::developer},
        {home, "Developer/Caches/", FileKind::cache},
        {home, "Developer/Caches/blob", FileKind::cache}, // the nearest matching level decides
        {home, "Build.dSYM/", FileKind::developer},       // only the case-exact lookup finds it
        {home, "Odd.DSYM/", FileKind::folder},
        {home, "movies/", FileKind::folder},
        {home, "movies/sub/", FileKind::folder},
        {home, "movies/sub/file", FileKind::other},
        {home, "Applications/", FileKind::apps},
        {home, "Aplicaciones/x/", FileKind::apps},
        {home, "Pictures/a", FileKind::image},
        {home, "Music/a", FileKind::audio},
        {home, "Desktop/a", FileKind::document},
        {home, "T/a", FileKind::cache},
        {home, "box.tgz", FileKind::archive},
        {home, "lib.a", FileKind::developer},
        {home, "clip.MKV", FileKind::video},
        {home, "archive.", FileKind::other},
        {disk, "usr/", FileKind::system},
        {disk, "Library/", FileKind::system},
        {disk, "usr/bin/", FileKind::folder},
        {disk, "usr/bin/ls", FileKind::other},
        {disk, "a/", FileKind::folder},
        {disk, "a/b/", FileKind::folder},
        {disk, "a/b/System/", FileKind::folder},
    };
    for (const auto& c : cases) {
        // The node is made here and not in the table, so a row sees the nodes of the rows before
        // it.
        const FileNode* node = c.tree.add(c.path);
        EXPECT_EQ(node->kind().rawValue(), c.expected.rawValue()) << c.path;
    }

    // This node is given no parent, so its own name and url have to be enough for system, while
    // a/b/System/ deep in the disk tree stays a plain folder.
    std::shared_ptr<SizeTree> tree = SizeTree::create();
    EXPECT_EQ(FileKind::classify(*tree->make("System", "/System", true, false, false, 0, 1)),
              FileKind::system);
}

// Positions wrap after eleven: 10 is the last colour, 11 starts again at blue, and 24 leaves 2
// after two rounds, which is pink. For an aggregate the position makes no difference.
TEST(Palette, CyclesElevenColoursAndGivesGrayToAggregates) {
    auto tree = SizeTree::create();
    const FileNode* file = tree->make("f", "/f", false, false, false, 1, 1);
    const FileNode* aggregate = tree->make("2 archivos pequeños", "/", false, false, true, 1, 2);
    struct Case {
        const FileNode* node;
        int position;
        NamedColor expected;
    } cases[] = {
        {file, 0, NamedColor::blue},       {file, 1, NamedColor::purple}, {file, 10, NamedColor::mint},
        {file, 11, NamedColor::blue},      {file, 24, NamedColor::pink},  {aggregate, 0, NamedColor::gray},
        {aggregate, 11, NamedColor::gray},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Palette::color(*c.node, c.position), c.expected) << c.position;
}

} // namespace
