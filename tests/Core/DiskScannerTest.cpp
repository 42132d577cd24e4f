/*
 * Checks the disk scanner against temporary trees, most of them built file by file so that the
 * expected sizes and counts are known in advance. The scanner's tree is either inspected node by
 * node or turned into text and compared with the text of a second, deliberately plain walk. That
 * walk builds its own nodes with the same rules for folding, collapsing, packages, devices and
 * order, so one differing byte points to one differing node. Tests that need mounts run inside a
 * mount namespace and tests that need low descriptor limits run in a forked child; both hand their
 * findings back as one string, which the parent then checks. Scans that might not finish run in a
 * thread with a time limit.
 */
#include "Core/DiskScanner.h"
#include "Core/Format.h"
#include "Core/Privacy.h"
#include "support/ForkedChild.h"
#include "support/MountNamespace.h"
#include "support/TempTree.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <fts.h>
#include <future>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace {

constexpr int64_t KiB = 1024;
constexpr int64_t MiB = 1024 * KiB;
// The step used to land just above or below a threshold. Sizes are compared as allocated blocks,
// not as file lengths, so the test sizes are multiples of this value.
constexpr int64_t page = 4096;

// A gate answers true to leave a path out of the scan, so this one lets every folder through.
bool noGate(std::string_view) {
    return false;
}

// Unlike a direct call to scan with two arguments, this passes a gate explicitly, so the default
// privacy rules play no part unless a test asks for them. The skip paths stay in force.
std::shared_ptr<FileNode> scanTree(const std::string& root, const DiskScanner::GateFunction& gate = noGate,
                                   unsigned threads = 8, std::shared_ptr<ScanProgress> progress = nullptr) {
    // A fresh progress object per scan matters because it also carries the cancel state; a shared
    // one that had been cancelled would cut later scans short.
    if (!progress) progress = std::make_shared<ScanProgress>();
    return DiskScanner::scan(root, progress, DiskScanner::skipPaths(), gate, threads);
}

// Returns the first child of that name, or null when there is none. The node itself must not be
// null, so in a nested call the inner folder has to exist.
FileNode* child(const FileNode* node, std::string_view name) {
    for (FileNode* c : node->children)
        if (c->name == name) return c;
    return nullptr;
}

// Children as (name, size) pairs, in order.
std::vector<std::pair<std::string, int64_t>> listing(const FileNode* node) {
    // Folded small files appear here too, as one pair carrying the aggregate's name and total
    // size.
    std::vector<std::pair<std::string, int64_t>> out;
    for (const FileNode* c : node->children)
        out.emplace_back(c->name, c->size);
    return out;
}

// Fixed-width text, so a plain folder reads D---, a package DP--, an aggregate --A- and a folder
// on another device D--X.
std::string flags(bool dir, bool pkg, bool agg, bool other) {
    return std::string(dir ? "D" : "-") + (pkg ? "P" : "-") + (agg ? "A" : "-") + (other ? "X" : "-");
}

// One line per node, depth-first in child order; the whole tree as text makes differences readable.
void dump(const FileNode* node, int depth, std::string& out) {
    // Two spaces of indent per depth, then name, url, flags, size and item count. The overload for
    // the reference nodes must print exactly the same layout, since the two texts are compared as
    // whole strings.
    out += std::string(size_t(depth) * 2, ' ') + node->name + "|" + node->url + "|" +
           flags(node->isDirectory, node->isPackage, node->isAggregate, node->isOtherDevice) + "|" +
           std::to_string(node->size) + "|" + std::to_string(node->itemCount) + "\n";
    for (const FileNode* c : node->children) {
        // The reference dump never prints this line, so a wrong parent pointer makes the
        // comparison fail even when names and sizes agree.
        if (c->parent != node) out += "BAD PARENT\n";
        dump(c, depth + 1, out);
    }
}
std::string dump(const FileNode* node) {
    std::string out;
    dump(node, 0, out);
    return out;
}

// ---- A plain single-threaded reference: listings at depths 0 and 1, one fts walk per folder below.

struct Ref {
    // The reference node owns its children and has no parent pointer. Its count starts at 0 and is
    // filled in by leaf or refMake.
    std::string name, url;
    bool dir = false, pkg = false, agg = false, other = false;
    int64_t size = 0, count = 0;
    std::vector<std::unique_ptr<Ref>> children;
};

// Keep the format in step with the FileNode version above; a change to one alone breaks all
// comparisons with the reference.
void dump(const Ref& node, int depth, std::string& out) {
    out += std::string(size_t(depth) * 2, ' ') + node.name + "|" + node.url + "|" +
           flags(node.dir, node.pkg, node.agg, node.other) + "|" + std::to_string(node.size) + "|" +
           std::to_string(node.count) + "\n";
    for (const auto& c : node.children)
        dump(*c, depth + 1, out);
}

// Makes a node without children. Files pass a count of 1, an aggregate passes the number of files
// it stands for, and refMake passes 0 for a folder whose totals it adds up afterwards.
std::unique_ptr<Ref> leaf(std::string name, std::string url, bool dir, bool pkg, int64_t size,
                          int64_t count) {
    auto r = std::make_unique<Ref>();
    r->name = std::move(name), r->url = std::move(url), r->dir = dir, r->pkg = pkg, r->size = size,
    r->count = count;
    return r;
}

// Turns the collected contents of one folder into a finished node. The steps depend on their
// order: children are joined, totals summed, the list sorted, and only then may children be
// dropped, because the totals are taken from them.
std::unique_ptr<Ref> refMake(const std::string& path, std::vector<std::unique_ptr<Ref>> subdirs,
                             std::vector<std::unique_ptr<Ref>> files, int64_t smallBytes, int64_t smallCount,
                             int depth, bool pkg, bool other = false) {
    auto node =
        leaf(depth == 0 ? Path::lastComponent(path) : Path::lastComponent(path), path, true, pkg, 0, 0);
    node->other = other;
    for (auto& s : subdirs)
        if (s->pkg) s->children.clear();
    // Folders go in first, then files, then the aggregate. This order decides ties, because the
    // sort below is stable.
    for (auto& s : subdirs)
        node->children.push_back(std::move(s));
    for (auto& f : files)
        node->children.push_back(std::move(f));
    // The aggregate takes the url of the folder that holds the small files, as it has no path of
    // its own. It is created even when its bytes are 0, for instance for a single FIFO.
    if (smallCount > 0) {
        auto a =
            leaf(smallCount == 1 ? "1 archivo pequeño" : std::to_string(smallCount) + " archivos pequeños",
                 path, false, false, smallBytes, smallCount);
        a->agg = true;
        node->children.push_back(std::move(a));
    }
    // The folder does not count itself here. One holding two files and an empty subfolder gets 1 +
    // 1 + 1 = 3 items.
    for (auto& c : node->children)
        node->size += c->size, node->count += c->count;
    // Largest first. A stable sort keeps folder, file, aggregate order among equal sizes; an
    // unstable one could shuffle them and make the text differ from run to run.
    std::stable_sort(node->children.begin(), node->children.end(),
                     [](const auto& a, const auto& b) { return a->size > b->size; });
    // Packages and small folders become leaves but keep their totals. Depth 0 is exempt from the
    // size rule, so the scanned folder shows its contents however small it is.
    if (pkg || (depth >= 1 && node->size < DiskScanner::collapseBelow)) node->children.clear();
    // An empty or unreadable folder sums to 0 items and is raised to 1, which its parent then
    // adds. A chain of otherwise empty folders therefore counts as 1 in total, not one per level.
    node->count = std::max<int64_t>(node->count, 1);
    return node;
}

// Rebuilds the hierarchy from the flat stream of fts events. A folder's frame is pushed when it is
// entered, gathers its contents, and is popped and turned into a node when it is left, so children
// are finished before their parent.
std::unique_ptr<Ref> refWalk(const std::string& path, int depth, bool pkg) {
    struct Frame {
        std::string path;
        bool pkg;
        std::vector<std::unique_ptr<Ref>> dirs, files;
        int64_t smallBytes = 0, smallCount = 0;
        bool other = false;
    };
    char* paths[] = {const_cast<char*>(path.c_str()), nullptr};
    // FTS_PHYSICAL reports links instead of following them, FTS_XDEV does not descend into other
    // file systems, and FTS_NOCHDIR leaves the process's working directory alone. Without a
    // compare function, entries arrive in directory order, which settles ties between equal sizes.
    FTS* fts = fts_open(paths, FTS_NOCHDIR | FTS_PHYSICAL | FTS_XDEV, nullptr);
    std::vector<Frame> stack;
    std::unique_ptr<Ref> result;
    dev_t startDev = 0;
    while (FTSENT* e = fts_read(fts)) {
        switch (e->fts_info) {
        case FTS_D: {
            // The device of the walk's first folder is the yardstick for all folders below it.
            if (stack.empty()) startDev = e->fts_statp->st_dev;
            // Being in a package is inherited, so a folder inside one counts as package content
            // whatever its own extension. For the first folder the caller has already decided.
            const bool p = stack.empty() ? pkg
                                         : stack.back().pkg ||
                                               DiskScanner::isPackageExtension(Path::extension(e->fts_path));
            // With FTS_XDEV a mount point is still reported but its contents are not, so such a
            // folder ends up as an empty node marked as another device.
            stack.push_back({e->fts_path, p, {}, {}, 0, 0, e->fts_statp->st_dev != startDev});
            break;
        }
        case FTS_DP:
        // A folder that cannot be read ends with FTS_DNR instead of FTS_DP. Both must close the
        // frame, or later entries would be added to the wrong folder.
        case FTS_DNR: {
            if (stack.empty() || stack.back().path != e->fts_path) break;
            Frame f = std::move(stack.back());
            stack.pop_back();
            // The frame is already popped, so the stack size is the distance from the start of the
            // walk. In a walk started at depth 2, the first folder gives 2 + 0 and its subfolders
            // 2 + 1.
            auto node = refMake(f.path, std::move(f.dirs), std::move(f.files), f.smallBytes, f.smallCount,
                                depth + int(stack.size()), f.pkg, f.other);
            if (stack.empty())
                result = std::move(node);
            else
                stack.back().dirs.push_back(std::move(node));
            break;
        }
        case FTS_F:
        // FTS_DEFAULT covers entries such as FIFOs, which count like files. Links are reported
        // under other codes and fall through to the default branch, adding nothing.
        case FTS_DEFAULT: {
            if (stack.empty() || !e->fts_statp) break;
            // st_blocks is in units of 512 bytes whatever the file system's block size, so this is
            // the space taken on disk; a sparse file counts less than its length.
            const int64_t size = int64_t(e->fts_statp->st_blocks) * 512;
            auto& top = stack.back();
            // Inside a package even large files go into the sums, because the package keeps no
            // children and only its totals remain.
            if (size < DiskScanner::fileFloor || top.pkg)
                top.smallBytes += size, ++top.smallCount;
            else
                top.files.push_back(
                    leaf(Path::lastComponent(e->fts_path), e->fts_path, false, false, size, 1));
            break;
        }
        default:
            break;
        }
    }
    fts_close(fts);
    // When the starting path cannot be examined no frame is ever pushed, and the folder is
    // reported as empty, with size 0 and one item.
    return result ? std::move(result) : leaf(Path::lastComponent(path), path, true, pkg, 0, 1);
}

// Lists depths 0 and 1 itself and gives deeper folders, and packages at any depth, to refWalk. The
// split matters because the two levels treat mount points differently: left out here, shown empty
// there.
std::unique_ptr<Ref> refScan(const std::string& path, int depth, bool pkg) {
    if (depth >= 2 || pkg) return refWalk(path, depth, pkg);
    struct stat self {};
    ::stat(path.c_str(), &self);
    std::vector<std::unique_ptr<Ref>> subdirs, files;
    int64_t smallBytes = 0, smallCount = 0;
    // If the folder cannot be opened the lists stay empty, and refMake then yields a folder of
    // size 0 with one item.
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            const std::string full = Path::join(path, name);
            struct stat st {};
            // lstat looks at the link itself, so links are dropped before their target matters. An
            // entry that cannot be examined is dropped too.
            if (::lstat(full.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
            if (S_ISDIR(st.st_mode)) {
                // A mount point at these levels gets no node at all.
                if (st.st_dev != self.st_dev) continue;
                subdirs.push_back(
                    refScan(full, depth + 1, DiskScanner::isPackageExtension(Path::extension(name))));
                continue;
            }
            const int64_t size = int64_t(st.st_blocks) * 512;
            if (size < DiskScanner::fileFloor)
                smallBytes += size, ++smallCount;
            else
                files.push_back(leaf(name, full, false, false, size, 1));
        }
        closedir(d);
    }
    // The package flag is false here because packages were already sent to refWalk at the top.
    return refMake(path, std::move(subdirs), std::move(files), smallBytes, smallCount, depth, false);
}

std::string referenceDump(const std::string& root) {
    std::string out;
    dump(*refScan(root, 0, false), 0, out);
    return out;
}

// Sum of st_blocks * 512 over everything that is neither a folder nor a link, without crossing devices.
int64_t blocksBelow(const std::string& root) {
    // Takes no part in building a tree, so it can catch bytes lost or counted twice while nodes
    // are folded or collapsed.
    int64_t total = 0;
    char* paths[] = {const_cast<char*>(root.c_str()), nullptr};
    FTS* fts = fts_open(paths, FTS_NOCHDIR | FTS_PHYSICAL | FTS_XDEV, nullptr);
    while (FTSENT* e = fts_read(fts))
        if (e->fts_info == FTS_F || e->fts_info == FTS_DEFAULT)
            total += int64_t(e->fts_statp->st_blocks) * 512;
    fts_close(fts);
    return total;
}

// ---- Thresholds and order

TEST(DiskScanner, SizeThresholdsFoldFilesAndCollapseFolders) {
    // The cases sit on both sides of two limits: a file needs 2 MiB to get its own node, and a
    // folder below the root needs 4 MiB to keep its children. Both limits are inclusive, so two
    // files of exactly 2 MiB stay visible in a folder of exactly 4 MiB.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, int64_t>> files;            // inside the depth-1 folder "d"
        std::vector<std::pair<std::string, int64_t>> expectedChildren; // of "d"; empty: collapsed
        int64_t expectedSize;
        int64_t expectedCount;
    } cases[] = {
        {"one small, one large",
         {{"s", 1 * MiB}, {"big", 3 * MiB}},
         {{"big", 3 * MiB}, {"1 archivo pequeño", 1 * MiB}},
         4 * MiB,
         2},
        {"two small",
         {{"s1", 1 * MiB}, {"s2", 1 * MiB}, {"big", 3 * MiB}},
         {{"big", 3 * MiB}, {"2 archivos pequeños", 2 * MiB}},
         5 * MiB,
         3},
        {"exactly the file floor is a node, exactly the folder floor keeps children",
         {{"a", 2 * MiB}, {"b", 2 * MiB}},
         {{"a", 2 * MiB}, {"b", 2 * MiB}},
         4 * MiB,
         2},
        {"one page below the file floor is folded",
         {{"under", 2 * MiB - page}, {"over", 2 * MiB + page}},
         {{"over", 2 * MiB + page}, {"1 archivo pequeño", 2 * MiB - page}},
         4 * MiB,
         2},
        {"below the folder floor keeps no children",
         {{"under", 2 * MiB - page}, {"a", 2 * MiB}},
         {},
         4 * MiB - page,
         2},
        {"3.9 MiB", {{"big", 3 * MiB}, {"s", 900 * KiB}}, {}, 3 * MiB + 900 * KiB, 2},
    };
    for (const auto& c : cases) {
        TempTree t;
        for (const auto& [name, size] : c.files)
            t.file("d/" + name, size);
        auto root = scanTree(t.root());
        FileNode* d = child(root.get(), "d");
        ASSERT_NE(d, nullptr) << c.what;
        // Files of equal size come in the order the file system lists them.
        auto children = listing(d);
        // Puts ties in name order so that the comparison does not depend on directory order.
        // Different sizes keep the order the scanner must produce anyway.
        std::stable_sort(children.begin(), children.end(), [](const auto& x, const auto& y) {
            return x.second != y.second ? x.second > y.second : x.first < y.first;
        });
        EXPECT_EQ(children, c.expectedChildren) << c.what;
        EXPECT_EQ(d->size, c.expectedSize) << c.what;
        EXPECT_EQ(d->itemCount, c.expectedCount) << c.what;
        // The scanned folder itself always keeps its children.
        auto direct = scanTree(t.path("d"));
        // Both collapsed cases hold one large and one small file. Scanned directly, the folder is
        // at depth 0 and shows the file and the aggregate, hence 2.
        EXPECT_EQ(direct->children.size(), c.expectedChildren.empty() ? 2u : c.expectedChildren.size())
            << c.what;
        EXPECT_EQ(direct->name, "d");
    }
}

TEST(DiskScanner, EqualSizesKeepFolderThenFileThenAggregate) {
    // The same shape at the listing level (the root) and inside a walk (depth 2).
    for (const std::string base : {"", "a/b/"}) {
        TempTree t;
        // The two small files together take 1536 + 1536 = 3072 KiB, exactly the 3 MiB of the file
        // and of the folder, so all three entries tie and only the tie rule orders them.
        t.file(base + "s1", 1536 * KiB);
        t.file(base + "f", 3 * MiB);
        t.file(base + "s2", 1536 * KiB);
        t.file(base + "d/x", 3 * MiB);
        auto root = scanTree(t.root());
        const FileNode* folder = root.get();
        if (!base.empty()) folder = child(child(root.get(), "a"), "b");
        ASSERT_NE(folder, nullptr);
        EXPECT_EQ(listing(folder), (std::vector<std::pair<std::string, int64_t>>{
                                       {"d", 3 * MiB}, {"f", 3 * MiB}, {"2 archivos pequeños", 3 * MiB}}))
            << base;
        EXPECT_TRUE(folder->children.back()->isAggregate);
        EXPECT_EQ(folder->children.back()->url, folder->url);
    }
}

TEST(DiskScanner, PackagesAreSingleLeavesAtAnyDepth) {
    TempTree t;
    // X.app lies at the listed level and the other two inside a walk. The extension is matched by
    // case, so Z.APP is an ordinary folder and serves as the contrast.
    for (const std::string pkg : {"X.app", "a/b/Y.bundle", "a/b/Z.APP"}) {
        t.file(pkg + "/Contents/MacOS/bin", 5 * MiB);
        t.file(pkg + "/Contents/Resources/r", page);
        t.folder(pkg + "/Contents/Empty");
    }
    t.file("a/b/pad", 5 * MiB);
    auto root = scanTree(t.root());
    struct Case {
        const char* path;
        bool package;
    } cases[] = {{"X.app", true}, {"a/b/Y.bundle", true}, {"a/b/Z.APP", false}};
    for (const auto& c : cases) {
        const FileNode* node = root.get();
        for (const auto& part : {std::string(c.path)}) {
            size_t start = 0;
            while (node && start < part.size()) {
                // find gives npos after the last slash, and min turns that into the length. For
                // a/b/Y.bundle the pieces are 0 to 1, 2 to 3 and 4 to 12, then start becomes 13
                // and the loop ends.
                const size_t slash = std::min(part.find('/', start), part.size());
                node = child(node, part.substr(start, slash - start));
                start = slash + 1;
            }
        }
        ASSERT_NE(node, nullptr) << c.path;
        EXPECT_EQ(node->isPackage, c.package) << c.path;
        EXPECT_EQ(node->size, 5 * MiB + page) << c.path;
        EXPECT_EQ(node->itemCount, 3) << c.path; // two files and the empty folder
        // Z.APP holds more than 4 MiB, so it keeps its children; any node without children here is
        // one because it is a package.
        EXPECT_EQ(node->children.empty(), c.package) << c.path;
        EXPECT_EQ(node->canDrill(), !c.package) << c.path;
    }
}

TEST(DiskScanner, LinksAddNothingAndFifosCountAsSmallFiles) {
    TempTree t;
    t.file("big/data", 8 * MiB);
    t.file("a/b/pad", 5 * MiB);
    t.link("toBig", t.path("big"));
    t.link("a/b/toBig", t.path("big"));
    t.link("a/b/c/toFile", t.path("big/data"));
    t.link("dangling", t.path("nowhere"));
    t.fifo("pipe");
    t.fifo("a/b/pipe");
    auto root = scanTree(t.root());
    // 8 MiB of data plus 5 MiB of pad. Following any of the links to big would add 8 MiB more.
    EXPECT_EQ(root->size, 13 * MiB);
    EXPECT_EQ(root->itemCount, 5); // data, pad, the two FIFOs and the folder holding only a link
    EXPECT_EQ(child(root.get(), "toBig"), nullptr);
    const FileNode* b = child(child(root.get(), "a"), "b");
    ASSERT_NE(b, nullptr);
    // The folder c and the aggregate both have size 0, so the folder comes first. The aggregate
    // stands for the FIFO, which takes no blocks but still counts as one item.
    EXPECT_EQ(listing(b), (std::vector<std::pair<std::string, int64_t>>{
                              {"pad", 5 * MiB}, {"c", 0}, {"1 archivo pequeño", 0}}));
    EXPECT_EQ(child(root.get(), "1 archivo pequeño")->itemCount, 1);
}

TEST(DiskScanner, UnreadableFoldersShowAsEmptyFolders) {
    TempTree t;
    ::chmod(t.root().c_str(), 0755);
    // The root is opened to other users so that the unprivileged scan can enter it, while top and
    // locked are closed to all but their owner. One lies at a listed level, the other inside a
    // walk.
    t.file("top/data", 5 * MiB);
    t.file("a/b/pad", 5 * MiB);
    t.file("a/b/locked/data", 5 * MiB);
    ::chmod(t.path("top").c_str(), 0700);
    ::chmod(t.path("a/b/locked").c_str(), 0700);
    const auto text = asUnprivileged([&] {
        auto root = scanTree(t.root());
        const FileNode* top = child(root.get(), "top");
        const FileNode* locked = child(child(child(root.get(), "a"), "b"), "locked");
        if (!top || !locked) return std::string("missing");
        return std::to_string(top->size) + "/" + std::to_string(top->itemCount) + " " +
               std::to_string(locked->size) + "/" + std::to_string(locked->itemCount) + " " +
               std::to_string(root->size);
    });
    ASSERT_TRUE(text.has_value());
    // Each locked folder has size 0 and one item, and the root's total is the 5 MiB of pad alone.
    EXPECT_EQ(*text, "0/1 0/1 " + std::to_string(5 * MiB));
}

TEST(DiskScanner, GatedFoldersAreLeftOutOnlyWithoutFullDiskAccess) {
    TempTree t;
    ::setenv("HOME", t.root().c_str(), 1);
    t.file("Documents/d", 5 * MiB);
    t.file("Library/Mail/m", 5 * MiB);
    t.file("Library/Application Support/AddressBook/a", 5 * MiB);
    t.file("Library/Application Support/Other/o", 5 * MiB);
    struct Case {
        bool access;
        std::vector<std::string> present, missing;
    } cases[] = {
        {false,
         {"Library", "Library/Application Support/Other"},
         {"Documents", "Library/Mail", "Library/Application Support/AddressBook"}},
        {true, {"Documents", "Library/Mail", "Library/Application Support/AddressBook"}, {}},
    };
    // Follows a path below the node one component at a time and gives null as soon as one is
    // missing, so an absent parent also counts as absent.
    const auto find = [](const FileNode* node, const std::string& path) {
        size_t start = 0;
        while (node && start < path.size()) {
            const size_t slash = std::min(path.find('/', start), path.size());
            node = child(node, path.substr(start, slash - start));
            start = slash + 1;
        }
        return node;
    };
    for (const auto& c : cases) {
        Privacy::setCachedForTesting(c.access);
        // Calls scan directly because scanTree would pass its own gate and bypass the privacy
        // rules tested here.
        auto root = DiskScanner::scan(t.root(), std::make_shared<ScanProgress>());
        for (const auto& p : c.present)
            EXPECT_NE(find(root.get(), p), nullptr) << p << " access " << c.access;
        for (const auto& p : c.missing)
            EXPECT_EQ(find(root.get(), p), nullptr) << p << " access " << c.access;
    }
    Privacy::setCachedForTesting(false);
    // The rule holds for the scanned folder as well: it still gets a node, but with nothing in it.
    auto gatedRoot = DiskScanner::scan(t.path("Documents"), std::make_shared<ScanProgress>());
    EXPECT_EQ(dump(gatedRoot.get()), "Documents|" + t.path("Documents") + "|D---|0|1\n");
}

TEST(DiskScanner, WholeDiskRootIsNamedAndPathsJoinWithOneSlash) {
    // The gate is called from several scan threads at once, so the list needs a lock.
    std::mutex lock;
    std::vector<std::string> seen;
    auto root = scanTree("/", [&](std::string_view path) {
        std::lock_guard guard(lock);
        // Stores a copy, since the view is not known to outlive the call.
        seen.emplace_back(path);
        return path != "/"; // only the root's own files
    });
    EXPECT_EQ(root->name, "Macintosh HD");
    EXPECT_EQ(root->url, "/");
    ASSERT_FALSE(seen.empty());
    for (const auto& path : seen) {
        EXPECT_EQ(path.find("//"), std::string::npos) << path;
        // These folders must be dropped before the gate is even asked about them.
        EXPECT_NE(path, "/home");
        EXPECT_NE(path, "/dev");
    }
}

TEST(DiskScanner, OtherDevicesAreSkippedAtTheTopAndShownEmptyBelow) {
    TempTree t;
    t.file("a/b/pad", 5 * MiB);
    t.folder("m");
    t.folder("a/m2");
    t.folder("a/b/m3");
    const auto text = inMountNamespace([&] {
        // The mount points lie at depths 1, 2 and 3. The first two are found while listing and
        // left out; the third is found in the walk of a/b and shown empty.
        for (const char* at : {"m", "a/m2", "a/b/m3"}) {
            if (!mountTmpfs(t.path(at))) return std::string("no mount");
            t.file(std::string(at) + "/inside", 3 * MiB);
        }
        // The mounts exist inside the namespace alone, so the reference must be taken there too.
        // The marker line separates the two dumps in the one string that can be returned.
        return dump(scanTree(t.root()).get()) + "=\n" + referenceDump(t.root());
    });
    if (!text) GTEST_SKIP() << "no private mount namespace here";
    const auto split = text->find("=\n");
    const std::string ours = text->substr(0, split), reference = text->substr(split + 2);
    EXPECT_EQ(ours.find("|m|"), std::string::npos);
    EXPECT_EQ(ours.find("m2|"), std::string::npos);
    EXPECT_NE(ours.find("m3|" + t.path("a/b/m3") + "|D--X|0|1\n"), std::string::npos) << ours;
    EXPECT_EQ(ours, reference);
}

// ---- Hostile trees

// Scans in a thread and cancels it after `limit`, so a walk that would never end fails instead of hanging.
std::string dumpWithin(const std::string& root, std::chrono::seconds limit, unsigned threads = 8) {
    auto progress = std::make_shared<ScanProgress>();
    std::promise<std::shared_ptr<FileNode>> done;
    auto result = done.get_future();
    std::thread scan([&] { done.set_value(scanTree(root, noGate, threads, progress)); });
    const bool ended = result.wait_for(limit) == std::future_status::ready;
    // Must come before the join, which would otherwise wait for ever on a walk that does not end.
    // After a finished scan the cancel changes nothing in the tree.
    progress->cancel();
    scan.join();
    return ended ? dump(result.get().get()) : "no end";
}

TEST(DiskScanner, BindMountsAreNeverEntered) {
    // A bind mount of an ancestor deep in a walk (a cycle), and one of a sibling at the top levels.
    TempTree t;
    t.file("a/data", 5 * MiB);
    t.folder("a/b/c/loop");
    t.folder("again");
    const auto text = inMountNamespace([&] {
        // A bind mount within one file system has the same device number as its surroundings, so
        // comparing devices is not enough to notice it.
        if (!bindMount(t.path("a"), t.path("a/b/c/loop")) || !bindMount(t.path("a"), t.path("again")))
            return std::string("no mount");
        return dumpWithin(t.root(), std::chrono::seconds(20));
    });
    if (!text || *text == "no mount") GTEST_SKIP() << "no private mount namespace here";
    const std::string root = t.root();
    // The folder again has no line. The folder b holds 0 bytes and is collapsed, so c and loop get
    // no lines either; had loop been entered, b would have gained the 5 MiB of data.
    EXPECT_EQ(*text, Path::lastComponent(root) + "|" + root + "|D---|5242880|2\n" + //
                         "  a|" + root + "/a|D---|5242880|2\n" +                    //
                         "    data|" + root + "/a/data|----|5242880|1\n" +          //
                         "    b|" + root + "/a/b|D---|0|1\n");                      // loop shown, not entered
}

TEST(DiskScanner, DeepChainIsScannedWhole) {
    TempTree t;
    t.folder("fs");
    const auto text = inMountNamespace([&] {
        if (!mountTmpfs(t.path("fs"), "256m")) return std::string("no mount");
        // At 40,000 levels even one-letter names make a path far beyond PATH_MAX, so the callback
        // gets an open folder and creates the file relative to it.
        t.chain("fs/top", 40'000, [](int folder, int level) {
            if (level == 40'000) TempTree::fileAt(folder, "bottom", page);
        });
        auto progress = std::make_shared<ScanProgress>();
        auto root = scanTree(t.path("fs"), noGate, 8, progress);
        const FileNode* top = child(root.get(), "top");
        if (!top) return std::string("no top");
        return std::to_string(root->size) + " " + std::to_string(top->size) + " " +
               std::to_string(top->itemCount) + " " + std::to_string(progress->snapshot().files);
    });
    if (!text || *text == "no mount") GTEST_SKIP() << "no private mount namespace here";
    // The root, and top below it, both hold the single page from the bottom; top has one item and
    // the progress counted one file, so no level was lost or counted twice.
    EXPECT_EQ(*text, "4096 4096 1 1");
}

// A big file at the bottom keeps every folder of the chain above it: below the longest path the system takes,
// folders are leaves, so the tree holds a few thousand paths, not forty thousand ever longer ones.
TEST(DiskScanner, ADeepChainOfBigFoldersKeepsOnlyPathsTheSystemTakes) {
    TempTree t;
    t.folder("fs");
    const auto text = inMountNamespace([&] {
        if (!mountTmpfs(t.path("fs"), "256m")) return std::string("no mount");
        t.chain("fs/top", 40'000, [](int folder, int level) {
            // 5 MiB is above the folder limit, so none of the folders above the file is collapsed
            // for its size.
            if (level == 40'000) TempTree::fileAt(folder, "bottom", 5 * MiB);
        });
        auto root = scanTree(t.path("fs"), noGate, 8);
        const FileNode* node = child(root.get(), "top");
        if (!node) return std::string("no top");
        size_t kept = 0, longest = 0;
        // Goes down the chain to the first node without children, counting nodes. Each must report
        // the full 5 MiB, including the last one, whose deeper contents are in the total but not
        // in the tree.
        for (; node; ++kept) {
            longest = std::max(longest, node->url.size());
            if (node->size != 5 * MiB)
                return "size " + std::to_string(node->size) + " at " + std::to_string(kept);
            if (node->children.empty()) break;
            node = node->children.front();
        }
        // A level takes at least two bytes, a slash and a letter, so a path under 4096 bytes has
        // at most about 2,048 of them, which is why 2,100 is enough. The last flag checks that the
        // chain ends in a folder and not in the file.
        return std::to_string(root->size) + " " + std::to_string(kept < 2'100) + " " +
               std::to_string(longest < PATH_MAX) + " " + std::to_string(node && node->isDirectory);
    });
    if (!text || *text == "no mount") GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(*text, std::to_string(5 * MiB) + " 1 1 1");
}

TEST(DiskScanner, FewDescriptorsStillGiveTheExactTree) {
    // Every level of the comb holds a folder still to be read, so a walk keeps one descriptor per level
    // unless it bounds them.
    constexpr int levels = 600;
    TempTree t;
    t.folder("fs");
    const auto text = inMountNamespace([&] {
        if (!mountTmpfs(t.path("fs"), "64m")) return std::string("no mount");
        // Each of the 600 levels gets a side folder with one page in it, far more levels than the
        // 64 or 96 descriptors allowed below.
        t.chain("fs/comb", levels, [](int folder, int level) {
            ::mkdirat(folder, "s", 0755);
            const int side = ::openat(folder, "s", O_RDONLY | O_DIRECTORY);
            TempTree::fileAt(side, "f", page);
            ::close(side);
        });
        t.file("fs/big", 5 * MiB);
        const std::string root = t.path("fs");
        // Taken without a lowered limit, as the tree the limited scans must reproduce.
        const std::string expected = dump(scanTree(root).get());
        std::string out;
        // Guards against a wrong yardstick: the comb must hold 600 pages, 2,457,600 bytes, in 600
        // items. That is below 4 MiB, so it appears as one collapsed line.
        if (expected.find("comb|" + root + "/comb|D---|" + std::to_string(levels * page) + "|" +
                          std::to_string(levels) + "\n") == std::string::npos)
            out += "unexpected reference\n" + expected.substr(0, 400);

        const struct {
            const char* name;
            unsigned threads;
            rlim_t limit;
            bool hog; // every free descriptor taken for 200 ms of the scan
        } cases[] = {
            {"one thread", 1, 64, false}, {"eight threads", 8, 96, false}, {"none free", 4, 64, true}};
        for (const auto& c : cases) {
            // The limit applies to a whole process, so it is set in a child and leaves the test
            // process and the other cases alone.
            const auto scanned = inForkedChild(
                [&] {
                    const struct rlimit limit { c.limit, c.limit };
                    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
                },
                [&] {
                    std::string tree;
                    std::thread scan([&] { tree = dumpWithin(root, std::chrono::seconds(60), c.threads); });
                    if (c.hog) {
                        // Mid-scan (the sanitizers need a few descriptors to start threads).
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                        std::vector<int> hogs;
                        // Opens until the system refuses, so the scan finds no free descriptor
                        // until these are closed again. It must wait or retry rather than treat
                        // folders as unreadable, which would change the tree.
                        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
                            hogs.push_back(fd);
                        std::this_thread::sleep_for(std::chrono::milliseconds(200));
                        for (int fd : hogs)
                            ::close(fd);
                    }
                    scan.join();
                    return tree;
                });
            // An empty result from the child, or the text for a scan that did not end, also
            // differs from the expected tree, so both count as failures.
            if (scanned != expected)
                out += std::string(c.name) + " differs\n" + scanned.value_or("").substr(0, 400);
        }
        return out;
    });
    if (!text || *text == "no mount") GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(*text, "");
}

// ---- Cancellation

TEST(DiskScanner, CancelledBeforeTheStartKeepsOnlyTheRootsOwnFiles) {
    TempTree t;
    t.file("own", 3 * MiB);
    t.file("a/x", 5 * MiB);
    auto progress = std::make_shared<ScanProgress>();
    progress->cancel();
    auto root = scanTree(t.root(), noGate, 8, progress);
    // The folder a gets no node at all, not even an empty one, while the root's own file is still
    // listed.
    EXPECT_EQ(listing(root.get()), (std::vector<std::pair<std::string, int64_t>>{{"own", 3 * MiB}}));
}

TEST(DiskScanner, CancelMidWalkSkipsTheFoldersNotYetEntered) {
    TempTree t;
    t.file("a/pad", 5 * MiB);
    for (const char* w : {"x", "y"})
        for (const char* inner : {"i1", "i2"}) {
            t.file(std::string("a/") + w + "/" + inner + "/data", 5 * MiB);
        }
    auto progress = std::make_shared<ScanProgress>();
    const std::string a = t.path("a") + "/";
    // Cancels at the first inner folder a walk reaches; one thread makes the order of the rest fixed.
    auto root = scanTree(
        t.root(),
        [&](std::string_view path) {
            // The prefix ends in a slash, so x adds one character and x/i1 four. More than two
            // extra characters therefore means an inner folder and not x or y.
            if (path.size() > a.size() + 2 && path.substr(0, a.size()) == a) progress->cancel();
            return false;
        },
        1, progress);
    const FileNode* folderA = child(root.get(), "a");
    ASSERT_NE(folderA, nullptr);
    const FileNode* x = child(folderA, "x");
    const FileNode* y = child(folderA, "y");
    ASSERT_TRUE(x && y);
    // Whether x or y is walked first depends on directory order, so the test finds out from the
    // sizes.
    const FileNode* walked = x->size > 0 ? x : y;
    const FileNode* notBegun = x->size > 0 ? y : x;
    // The walk that saw the cancel keeps the folder it had already decided to enter, and no other.
    EXPECT_EQ(walked->size, 5 * MiB);
    EXPECT_EQ(walked->children.size(), 1u);
    // A folder that was listed but never walked stays as an empty folder with one item.
    EXPECT_EQ(dump(notBegun), notBegun->name + "|" + notBegun->url + "|D---|0|1\n");
}

// ---- Against the plain walk

TEST(DiskScanner, MatchesThePlainSingleThreadedWalkOnRandomTrees) {
    // The generator gives the same sequence for a seed everywhere, so a failing seed can be run
    // again with the same tree.
    for (unsigned seed : {1u, 2u, 3u}) {
        TempTree t;
        std::mt19937 random(seed);
        const int64_t small[] = {0, page, 16 * KiB, 64 * KiB};
        // The values lie around the 2 MiB file limit and the 4 MiB folder limit. Three files in
        // four draw from the small list instead.
        const int64_t large[] = {1 * MiB, 2 * MiB - page, 2 * MiB, 3 * MiB, 6 * MiB};
        int made = 0;
        const std::function<void(const std::string&, int)> grow = [&](const std::string& at, int depth) {
            const int files = int(random() % 6);
            for (int i = 0; i < files; ++i)
                t.file(at + "f" + std::to_string(made++),
                       random() % 4 ? small[random() % 4] : large[random() % 5]);
            if (random() % 7 == 0) t.fifo(at + "p" + std::to_string(made++));
            // The link points back to the root, so following it would walk in a circle.
            if (random() % 7 == 0) t.link(at + "l" + std::to_string(made++), t.root());
            if (random() % 9 == 0) t.folder(at + "empty" + std::to_string(made++));
            if (depth >= 5) return;
            // Two to six subfolders at the first two depths, none to three below, and none past
            // depth 5, which keeps the tree wide at the listed levels yet bounded.
            const int dirs = int(depth < 2 ? 2 + random() % 5 : random() % 4);
            for (int i = 0; i < dirs; ++i) {
                const char* ext = random() % 8 == 0 ? ".app" : "";
                grow(at + "d" + std::to_string(made++) + ext + "/", depth + 1);
            }
        };
        grow("", 0);
        auto progress = std::make_shared<ScanProgress>();
        auto root = scanTree(t.root(), noGate, 8, progress);
        // Three separate checks: the total against a plain sum of blocks, the progress counter
        // against the total, and the full shape against the reference.
        EXPECT_EQ(root->size, blocksBelow(t.root())) << "seed " << seed;
        EXPECT_EQ(progress->snapshot().bytes, root->size) << "seed " << seed;
        EXPECT_EQ(dump(root.get()), referenceDump(t.root())) << "seed " << seed;
    }
}

TEST(DiskScanner, BigFoldersGiveTheTreeOfThePlainWalk) {
    // Folders of more entries than one lane stats alone, at the listed levels, in a walk and in a package;
    // subfolders of one size all through them, so their order shows.
    TempTree t;
    t.folder("fs");
    // A first try in its own namespace finds out whether mounting works at all. After that, a
    // missing result from the real run is a failure and not a reason to skip.
    const auto mountable =
        inMountNamespace([&] { return std::string(mountTmpfs(t.path("fs")) ? "yes" : "no"); });
    if (!mountable || *mountable != "yes") GTEST_SKIP() << "no private mount namespace here";
    const auto text = inMountNamespace([&] {
        if (!mountTmpfs(t.path("fs"), "256m")) return std::string("no mount");
        int made = 0;
        // The first matching rule wins. Entry 3007 is 97 times 31 and so becomes a folder,
        // although 3007 % 1500 is 7, while entry 1507 becomes a 3 MiB file.
        const auto wide = [&](const std::string& at, int entries) {
            for (int i = 0; i < entries; ++i) {
                const std::string name = at + "e" + std::to_string(made++);
                // Each of these folders holds one page, so they all tie in size and must come out
                // in directory order, however the entries were shared among threads.
                if (i % 97 == 0)
                    t.file(name + "/inner", page);
                else if (i % 1500 == 7)
                    t.file(name, 3 * MiB);
                else if (i % 211 == 0)
                    t.link(name, t.root());
                else if (i % 401 == 0)
                    t.fifo(name);
                else
                    t.file(name, i % 3 ? page : 0);
            }
        };
        // The four folders lie at depth 0, depth 1, depth 3 inside a walk, and depth 3 as a
        // package. The running number keeps names distinct across all of them.
        wide("fs/", 5000);
        wide("fs/mid/", 4500);
        wide("fs/mid/walk/deep/", 6000);
        wide("fs/mid/walk/pack.app/", 2500);
        const std::string root = t.path("fs");
        const std::string expected = referenceDump(root);
        std::string out;
        // One reference serves all thread counts, so the tree may not depend on how many threads
        // took part.
        for (unsigned threads : {1u, 3u, 8u}) {
            auto progress = std::make_shared<ScanProgress>();
            const std::string scanned = dump(scanTree(root, noGate, threads, progress).get());
            if (progress->snapshot().bytes != blocksBelow(root)) out += std::to_string(threads) + ": bytes\n";
            if (scanned != expected)
                out += std::to_string(threads) + " threads differ\n" + scanned.substr(0, 400);
        }
        return out;
    });
    ASSERT_TRUE(text) << "the scan did not end normally";
    EXPECT_EQ(*text, "");
}

} // namespace
