// The map model against a fake scanner and deleter.
#include "App/Models/MapModel.h"
#include "App/Models/AppState.h"
#include "App/Models/Services.h"
#include "support/FakeHome.h"
#include "support/QtWait.h"
#include "support/SizeTreeBuilder.h"

#include <QSignalSpy>
#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// /r (290)
//   a (150): a1 100, a2 50
//   b (90): b1 (80): big 80 ; b's small files 10 (aggregate)
//   f 40, pkg.app 10 (package), empty (folder without children), mnt (another device)
struct Tree {
    // Owns the nodes. Copies of a Tree share them, so the raw pointers in `node` stay usable while
    // one copy of `root` is held.
    std::shared_ptr<FileNode> root;
    std::map<std::string, FileNode*> node;
};

Tree makeTree() {
    // Built from the leaves up, since a folder takes its children as finished nodes: b1 must be in
    // the map before b lists it, and a and b before /r does. References into a std::map survive
    // later insertions, so the nested assignments are sound.
    SizeTreeBuilder b;
    Tree t;
    auto& n = t.node;
    n["a"] = b.folder("/r/a", {n["a1"] = b.file("/r/a/a1", 100), n["a2"] = b.file("/r/a/a2", 50)});
    n["b1"] = b.folder("/r/b/b1", {n["big"] = b.file("/r/b/b1/big", 80)});
    n["b"] = b.folder("/r/b", {n["b1"], n["small"] = b.aggregate("/r/b", 10, 3)});
    // The sizes add up to 150 + 90 + 40 + 10 = 290, the total that the deletion tests subtract
    // from. The `true` on mnt marks it as lying on another device.
    n["r"] = b.folder("/r", {n["a"], n["b"], n["f"] = b.file("/r/f", 40),
                             n["pkg.app"] = b.package("/r/pkg.app", 10, 5), n["empty"] = b.folder("/r/empty"),
                             n["mnt"] = b.folder("/r/mnt", {}, true)});
    t.root = b.share(n["r"]);
    return t;
}

// Scans answer per root: the next scan of a root waits for the gate and returns the tree given for it
// (each used once; otherwise at once, with a fresh tree). Keyed by root, not by call order, because
// scans started one after another may reach the workers in either order.
struct FakeScanner {
    // Guards the fields below, because the scan callback runs on worker threads while a test may
    // be looking at them.
    std::mutex mutex;
    std::vector<std::string> roots; // in the order the workers ran them
    // The progress object handed to the latest scan of each root. A test reaches through it to see
    // a cancellation or to add late counts.
    std::map<std::string, std::shared_ptr<ScanProgress>> progress;
    std::map<std::string, std::shared_ptr<Gate>> gates;
    std::map<std::string, Tree> trees;
};

struct FakeDeleter {
    std::mutex mutex;
    int calls = 0;
    // What the latest call received; a second call would overwrite it, so `calls` is what shows a
    // repeat.
    std::vector<DeletionEntry> entries;
    // Urls that are reported as failed. Fill it before the deletion starts, as the callback reads
    // it without the lock.
    std::set<std::string> refuse;
    // Unlike the scanner's gates this one is not used up: as long as it is set, each deletion
    // waits on it.
    std::shared_ptr<Gate> gate;
};

// Builds the model's callbacks around the two fakes. The lambdas hold shared pointers, so a worker
// that finishes late still finds its fake alive.
MapModel::Engines engines(std::shared_ptr<FakeScanner> scanner, std::shared_ptr<FakeDeleter> deleter,
                          std::set<std::string> protectedPaths = {}) {
    MapModel::Engines e;
    // Short enough that a spin of 40 or 50 ms covers several polls.
    e.pollMilliseconds = 10;
    e.scan = [scanner](const std::string& root, std::shared_ptr<ScanProgress> progress) {
        std::shared_ptr<Gate> gate;
        Tree tree;
        {
            // Held just for the bookkeeping and released before the gate wait. Otherwise one gated
            // scan would block the scans of other roots and any test that takes this mutex.
            std::lock_guard lock(scanner->mutex);
            scanner->roots.push_back(root);
            scanner->progress[root] = progress;
            // extract removes the entry as it returns it, which makes each gate and tree single
            // use: a rescan of the same root neither waits nor gets the same nodes again. A
            // missing key gives an empty handle.
            if (auto g = scanner->gates.extract(root)) gate = g.mapped();
            auto t = scanner->trees.extract(root);
            tree = t ? t.mapped() : makeTree();
        }
        // Reported before the wait, so that a gated scan already shows 3 files and 300 bytes while
        // it is still running.
        progress->add(3, 300, "/r/a");
        if (gate) gate->wait();
        return tree.root;
    };
    e.remove = [deleter](const std::vector<DeletionEntry>& entries) {
        std::shared_ptr<Gate> gate;
        {
            std::lock_guard lock(deleter->mutex);
            ++deleter->calls;
            deleter->entries = entries;
            // Copied under the lock and waited on outside it, so the call is already counted while
            // the deletion hangs.
            gate = deleter->gate;
        }
        if (gate) gate->wait();
        DeletionResult result;
        // Each entry ends up in exactly one list, and `freed` adds up the deleted ones alone. With
        // a1 (100) deleted and b1 (80) refused, it is 100 with one failure.
        for (const auto& entry : entries) {
            if (deleter->refuse.contains(entry.url)) {
                result.failed.emplace_back(entry.url, "Zona protegida");
            } else {
                result.deleted.push_back(entry.url);
                result.freed += entry.size;
            }
        }
        return result;
    };
    // Captures its own copy of the set, which nothing changes afterwards, so workers can ask
    // without a lock.
    e.isAllowed = [protectedPaths](const std::string& path) { return !protectedPaths.contains(path); };
    return e;
}

// Surrounds the given map engines with fixed answers for disk space and access and an empty list
// of cleaning categories, so an AppState can be built around the fakes.
AppStateServices services(MapModel::Engines map) {
    AppStateServices s;
    s.disk = [] { return DiskInfo{1000, 500}; };
    s.refreshAccess = [] { return true; };
    s.clean.categories = {};
    s.map = std::move(map);
    return s;
}

// A model holding `tree` as its accepted scan.
struct Loaded {
    std::shared_ptr<FakeScanner> scanner = std::make_shared<FakeScanner>();
    std::shared_ptr<FakeDeleter> deleter = std::make_shared<FakeDeleter>();
    // Keeps the scanned nodes alive for the whole test, even after the model has replaced its tree
    // or dropped nodes from it.
    Tree tree = makeTree();
    std::unique_ptr<AppState> state;
    // Borrowed from `state`, which has to outlive it.
    MapModel* model = nullptr;

    explicit Loaded(std::set<std::string> protectedPaths = {}) {
        // Registered before the scan starts: the scan without a scope below reads the home folder
        // and takes this tree, so the nodes in `tree` are the very ones the model holds.
        scanner->trees[MapModel::Scope::home().url()] = tree;
        state = std::make_unique<AppState>(services(engines(scanner, deleter, std::move(protectedPaths))));
        model = state->map();
        model->scan();
        // An EXPECT, because GoogleTest's fatal assertions return from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(waitUntil([&] { return model->root() != nullptr; }));
    }
    // Uses at(), so a misspelt name throws instead of adding a null node to the map.
    FileNode* operator[](const std::string& name) { return tree.node.at(name); }
};

// Turns node pointers into names, so that expected marks can be written as text and failures are
// readable.
std::set<std::string> names(const std::set<FileNode*>& nodes) {
    std::set<std::string> result;
    for (const auto* node : nodes)
        result.insert(node->name);
    return result;
}

} // namespace

TEST(MapModelScope, LocationsLabelsAndEquality) {
    EXPECT_EQ(MapModel::Scope::home().url(), Home::url());
    EXPECT_EQ(MapModel::Scope::home().label(), QString::fromUtf8("Tu carpeta"));
    EXPECT_EQ(MapModel::Scope::disk().url(), "/");
    EXPECT_EQ(MapModel::Scope::disk().label(), QString::fromUtf8("Disco completo"));
    EXPECT_EQ(MapModel::Scope::folder("/data/Fotos").url(), "/data/Fotos");
    EXPECT_EQ(MapModel::Scope::folder("/data/Fotos").label(), QString::fromUtf8("Fotos"));
    EXPECT_EQ(MapModel::Scope::folder("/a"), MapModel::Scope::folder("/a"));
    EXPECT_NE(MapModel::Scope::folder("/a"), MapModel::Scope::folder("/b"));
    EXPECT_NE(MapModel::Scope::home(), MapModel::Scope::disk());
}

TEST(MapModel, AScanIsAcceptedAndARescanKeepsTheScope) {
    auto scanner = std::make_shared<FakeScanner>();
    auto gate = std::make_shared<Gate>();
    // Holds the first scan of the disk open, which leaves time to observe the running state. The
    // rescan further down finds no gate and runs through.
    scanner->gates["/"] = gate;
    MapModel model(engines(scanner, std::make_shared<FakeDeleter>()));
    QSignalSpy files(&model, &MapModel::scannedFilesChanged);
    model.scan(MapModel::Scope::disk());
    // True as soon as scan() returns, whether or not a worker has picked the job up.
    EXPECT_TRUE(model.isScanning());
    EXPECT_EQ(model.scope(), MapModel::Scope::disk());
    // The poller copies the scanner's counters while the scan runs.
    ASSERT_TRUE(waitUntil([&] { return model.scannedFiles() == 3; }));
    EXPECT_EQ(model.scannedBytes(), 300);
    EXPECT_EQ(model.scanningPath(), "/r/a");
    // Several polls pass here with unchanged counters, so a poller that signalled on each tick
    // would push the count above 1.
    spin(40);
    EXPECT_EQ(files.count(), 1); // copied only when it changed
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return !model.isScanning(); }));
    ASSERT_NE(model.root(), nullptr);
    EXPECT_EQ(model.current(), model.root());
    // The revision goes up with each accepted tree, and also after a deletion, as later tests
    // show.
    EXPECT_EQ(model.revision(), 1);
    EXPECT_EQ(model.scannedFiles(), 3); // kept after the end

    // No scope given, so the model repeats the one it has. The recorded roots prove it: "/" twice
    // and not the home folder.
    model.scan();
    ASSERT_TRUE(waitUntil([&] { return model.revision() == 2; }));
    EXPECT_EQ(scanner->roots, (std::vector<std::string>{"/", "/"}));
}

TEST(MapModel, ASupersededScanIsDroppedAndItsPollerStops) {
    auto scanner = std::make_shared<FakeScanner>();
    auto first = std::make_shared<Gate>();
    // The first scan hangs here until the second one has been accepted, which fixes the order in
    // which the two results come back.
    scanner->gates["/one"] = first;
    const Tree second = makeTree();
    scanner->trees["/two"] = second;
    MapModel model(engines(scanner, std::make_shared<FakeDeleter>()));
    model.scan(MapModel::Scope::folder("/one"));
    model.scan(MapModel::Scope::folder("/two"));
    ASSERT_TRUE(waitUntil([&] { return model.root() != nullptr; }));
    EXPECT_EQ(model.root(), second.root.get());
    // The two scans may reach the workers in either order, so /one can still be unstarted when
    // /two is accepted. Without this wait, the at("/one") below could throw.
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(scanner->mutex);
        return scanner->roots.size() == 2;
    }));
    auto replaced = scanner->progress.at("/one");
    EXPECT_TRUE(replaced->isCancelled());
    replaced->add(100, 0, "/late"); // nothing polls the replaced scan any more
    // Now the replaced scan returns its tree. The spin gives that late result time to reach the
    // model, where it must change neither root nor revision.
    first->open();
    spin(50);
    EXPECT_EQ(model.root(), second.root.get());
    EXPECT_EQ(model.revision(), 1);
    // A poller still reading the old counters would show 3 + 100 = 103. The exact value is left
    // open, because /two may end before a poll has copied its counters.
    EXPECT_LT(model.scannedFiles(), 100);
}

TEST(MapModel, ACancelledScanLeavesThePreviousStateAlone) {
    auto scanner = std::make_shared<FakeScanner>();
    auto firstGate = std::make_shared<Gate>();
    auto laterGate = std::make_shared<Gate>();
    scanner->gates["/first"] = firstGate;
    scanner->gates["/later"] = laterGate;
    MapModel model(engines(scanner, std::make_shared<FakeDeleter>()));

    model.scan(MapModel::Scope::folder("/first")); // the first scan of the run: nothing stays
    model.cancelScan();
    EXPECT_FALSE(model.isScanning());
    // Opened after the cancel, so the scan still delivers a tree that the model then has to
    // ignore.
    firstGate->open();
    spin(50);
    EXPECT_EQ(model.root(), nullptr);

    model.scan(MapModel::Scope::folder("/shown"));
    ASSERT_TRUE(waitUntil([&] { return model.root() != nullptr; }));
    // Remembered by address: the check after the cancelled scan needs the same tree, not merely an
    // equal one.
    FileNode* shown = model.root();
    model.scan(MapModel::Scope::folder("/later")); // a later scan: the tree on screen stays
    model.cancelScan();
    laterGate->open();
    spin(50);
    EXPECT_EQ(model.root(), shown);
    EXPECT_EQ(model.revision(), 1);
}

TEST(MapModel, OpenAndGoUp) {
    Loaded m;
    auto& model = *m.model;
    QSignalSpy haptics(&model, &MapModel::haptic);
    // A file, a package, a folder without children and an aggregate: none of them can become the
    // current folder, and trying gives no haptic.
    for (const char* name : {"f", "pkg.app", "empty", "small"}) {
        model.open(m[name]);
        EXPECT_EQ(model.current(), model.root()) << name;
    }
    EXPECT_EQ(haptics.count(), 0);
    model.goUp(); // at the top
    EXPECT_EQ(model.current(), model.root());

    model.setHovered(m["a1"]);
    model.open(m["b"]);
    EXPECT_EQ(model.current(), m["b"]);
    // The hovered node belonged to the view that was left, so opening a folder clears it, and so
    // does going up.
    EXPECT_EQ(model.hovered(), nullptr);
    EXPECT_EQ(haptics.count(), 1);
    model.open(m["b1"]);
    model.setHovered(m["big"]);
    model.goUp();
    EXPECT_EQ(model.current(), m["b"]);
    EXPECT_EQ(model.hovered(), nullptr);
    EXPECT_EQ(haptics.count(), 2); // going up plays nothing
}

// Each row toggles its names in order on a fresh model. A refused toggle plays nothing, so the
// haptic count equals the number of accepted toggles: marking a1, a2 and then a gives 3, though
// one mark is left.
TEST(MapModel, ToggleMarkTable) {
    struct Case {
        std::vector<std::string> toggles;
        std::set<std::string> marked;
        int haptics;
    };
    const Case cases[] = {
        {{"a1", "a2", "a"}, {"a"}, 3},        // a folder absorbs the marks inside it
        {{"a", "a1"}, {"a"}, 2},              // nothing inside a marked folder on its own
        {{"a1", "a1"}, {}, 2},                // a second toggle unmarks
        {{"big", "b"}, {"b"}, 2},             // deeper marks are absorbed too
        {{"a1", "f"}, {"a1", "f"}, 2},        // siblings in different folders
        {{"small", "mnt", "pkg.app"}, {}, 0}, // aggregate, another device, protected location
    };
    for (const auto& c : cases) {
        // A new fixture for each row, so no marks carry over. The package is made a protected
        // location here, and this is what refuses its mark in the last row.
        Loaded m({"/r/pkg.app"});
        auto& model = *m.model;
        QSignalSpy haptics(&model, &MapModel::haptic);
        for (const auto& name : c.toggles)
            model.toggleMark(m[name]);
        EXPECT_EQ(names(model.marked()), c.marked);
        EXPECT_EQ(haptics.count(), c.haptics);
    }
    Loaded m;
    m.model->toggleMark(m["a1"]);
    m.model->toggleMark(m["f"]);
    // a1 is 100 and f is 40.
    EXPECT_EQ(m.model->markedSize(), 140);

    // "Desmarcar" empties the set at once: one notice, no feedback.
    QSignalSpy changes(m.model, &MapModel::markedChanged);
    QSignalSpy haptics(m.model, &MapModel::haptic);
    m.model->clearMarks();
    EXPECT_TRUE(m.model->marked().empty());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(haptics.count(), 0);
}

// Follows one deletion with a mixed result through the model: marks become entries, the successes
// leave the tree, the sizes above them shrink, and the toast reports both numbers.
TEST(MapModel, ADeletionWithOneFailureKeepsTheTreeRight) {
    Loaded m;
    auto& model = *m.model;
    // Matched against the entry's url, which for these nodes is the path given in makeTree.
    m.deleter->refuse = {"/r/b/b1"};
    model.toggleMark(m["a1"]);
    model.toggleMark(m["b1"]);
    QSignalSpy haptics(&model, &MapModel::haptic);
    model.deleteMarked();
    // Set before deleteMarked() returns, which is why the next line can wait for it to fall.
    EXPECT_TRUE(model.isDeleting());
    ASSERT_TRUE(waitUntil([&] { return !model.isDeleting(); }));

    EXPECT_EQ(m.deleter->entries.size(), 2u);
    EXPECT_EQ(m["a"]->children, std::vector<FileNode*>{m["a2"]});
    // 150 - 100. The same 100 comes off the root: 290 - 100 = 190.
    EXPECT_EQ(m["a"]->size, 50);
    EXPECT_EQ(m["a"]->itemCount, 1);
    EXPECT_EQ(model.root()->size, 190);
    EXPECT_EQ(model.root()->itemCount, 13);
    EXPECT_EQ(m["b"]->size, 90); // the refused one stays, with its size
    // The refused node loses its mark as well, so a retry needs a new mark.
    EXPECT_TRUE(model.marked().empty());
    // The scan made it 1 and the finished deletion 2, although one entry failed.
    EXPECT_EQ(model.revision(), 2);
    ASSERT_EQ(haptics.count(), 1);
    EXPECT_EQ(haptics[0][0].value<Haptic>(), Haptic::commit);
    ASSERT_TRUE(m.state->toast());
    EXPECT_EQ(m.state->toast()->freed, 100);
    EXPECT_EQ(m.state->toast()->failures, 1);
}

// Nodes on screen or under the pointer may be among those deleted. The model then moves up to the
// nearest folder that is left and keeps the hover only if its node is still in the tree.
TEST(MapModel, DeletingTheFolderOnScreenMovesToTheNearestFolderLeft) {
    struct Case {
        std::string shown, marked, hovered;
        std::string currentAfter;
        bool hoveredKept;
    };
    const Case cases[] = {
        {"a", "a", "a1", "r", false},    // the folder on screen itself
        {"b1", "b", "big", "r", false},  // a folder above it
        {"b", "b1", "small", "b", true}, // a child: the folder on screen stays
    };
    for (const auto& c : cases) {
        Loaded m;
        auto& model = *m.model;
        // Walks down from the root by opening each folder on the way. For b1 that is b and then
        // b1; the root is skipped because it is already current.
        for (auto* node : m[c.shown]->ancestors())
            if (node != model.root()) model.open(node);
        ASSERT_EQ(model.current(), m[c.shown]);
        model.toggleMark(m[c.marked]);
        // Set after the walk, since opening a folder clears the hover.
        model.setHovered(m[c.hovered]);
        model.deleteMarked();
        ASSERT_TRUE(waitUntil([&] { return !model.isDeleting(); }));
        EXPECT_EQ(model.current(), m[c.currentAfter]) << c.shown;
        EXPECT_EQ(model.hovered(), c.hoveredKept ? m[c.hovered] : nullptr) << c.shown;
    }
}

TEST(MapModel, ASecondDeletionIsRefusedWhileOneRuns) {
    Loaded m;
    auto& model = *m.model;
    // Keeps the first deletion running, so that the second call is sure to overlap it.
    m.deleter->gate = std::make_shared<Gate>();
    model.toggleMark(m["a1"]);
    model.deleteMarked();
    model.deleteMarked(); // the marks are still there while the first deletion runs
    m.deleter->gate->open();
    ASSERT_TRUE(waitUntil([&] { return !model.isDeleting(); }));
    // Time for a wrongly accepted second deletion to arrive before the counts are read.
    spin(50);
    EXPECT_EQ(m.deleter->calls, 1);
    EXPECT_EQ(model.revision(), 2);
    // Subtracting a1 twice would give -50 here and 90 at the root.
    EXPECT_EQ(m["a"]->size, 50);
    EXPECT_EQ(model.root()->size, 190);
}

TEST(MapModel, NothingMarkedDeletesNothing) {
    Loaded m;
    QSignalSpy haptics(m.model, &MapModel::haptic);
    m.model->deleteMarked();
    spin(30);
    EXPECT_EQ(m.deleter->calls, 0);
    EXPECT_EQ(haptics.count(), 0);
    EXPECT_FALSE(m.state->toast());
}

TEST(MapModel, NoScanStartsWhileADeletionRuns) {
    Loaded m;
    auto& model = *m.model;
    m.deleter->gate = std::make_shared<Gate>();
    model.toggleMark(m["a1"]);
    model.deleteMarked();
    // Refused without queueing: the roots at the end hold just the fixture's own scan. A new tree
    // arriving now would replace the nodes being deleted.
    model.scan();
    EXPECT_FALSE(model.isScanning());
    m.deleter->gate->open();
    ASSERT_TRUE(waitUntil([&] { return !model.isDeleting(); }));
    EXPECT_EQ(m["a"]->size, 50);
    EXPECT_EQ(m.scanner->roots.size(), 1u);
}

TEST(MapModel, TheGuardIsAskedOffTheMainThread) {
    auto scanner = std::make_shared<FakeScanner>();
    auto deleter = std::make_shared<FakeDeleter>();
    const Tree tree = makeTree();
    scanner->trees[MapModel::Scope::home().url()] = tree;
    auto e = engines(scanner, deleter, {"/r/f"});
    // Atomic because workers count too, and shared because copying the callback must not split the
    // counters.
    auto asked = std::make_shared<std::atomic<int>>(0);
    auto onMain = std::make_shared<std::atomic<int>>(0);
    const auto mainThread = std::this_thread::get_id();
    // Wraps the existing guard. `judge` takes a copy of it before the assignment replaces it, so
    // the wrapper does not end up calling itself.
    e.isAllowed = [judge = e.isAllowed, asked, onMain, mainThread](const std::string& path) {
        ++*asked;
        if (std::this_thread::get_id() == mainThread) ++*onMain;
        return judge(path);
    };
    AppState state(services(std::move(e)));
    MapModel& model = *state.map();
    model.scan();
    ASSERT_TRUE(waitUntil([&] { return model.root() != nullptr; }));

    model.toggleMark(tree.node.at("f")); // protected
    model.toggleMark(tree.node.at("a1"));
    model.toggleMark(tree.node.at("small")); // an aggregate
    EXPECT_EQ(names(model.marked()), std::set<std::string>{"a1"});
    // Asked on the main thread, yet onMain stays 0, so the model answers from something a worker
    // found out earlier.
    EXPECT_FALSE(model.isAllowed(tree.node.at("f")));
    EXPECT_TRUE(model.isAllowed(tree.node.at("b1")));
    // Without this, the next check would also pass if the guard were never asked at all.
    EXPECT_GT(asked->load(), 0);
    EXPECT_EQ(onMain->load(), 0);
}

TEST(MapModel, ANewTreeClearsTheHoveredAndMarkedNodes) {
    Loaded m;
    auto& model = *m.model;
    auto gate = std::make_shared<Gate>();
    // The key was used up by the fixture's scan, so this holds the rescan alone.
    m.scanner->gates[MapModel::Scope::home().url()] = gate;
    model.scan();
    // The old tree is still held: the user marks and hovers in it while the scan runs.
    model.toggleMark(m["a1"]);
    model.setHovered(m["a"]);
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return model.revision() == 2; }));
    // The fixture's tree was consumed by the first scan, so the rescan builds a new one. m.tree
    // keeps the old nodes alive, so the two addresses cannot coincide.
    EXPECT_NE(model.root(), m.tree.root.get());
    // Marks and hover are pointers into the old tree and would refer to nodes the model no longer
    // owns.
    EXPECT_TRUE(model.marked().empty());
    EXPECT_EQ(model.hovered(), nullptr);
}

TEST(MapModel, EndToEndOnAFixtureFolder) {
    SKIP_UNLESS_OWN_PROCESS();
    FakeHome home;
    constexpr int64_t mib = 1024 * 1024;
    home.file("Fotos/keep.bin", 3 * mib);
    const std::string gone = home.file("Fotos/gone.bin", 3 * mib);
    home.file("Fotos/sub/inner.bin", 5 * mib);
    // The map engines are left at their defaults, so this test scans and deletes real files inside
    // the temporary home.
    AppStateServices s;
    s.refreshAccess = [] { return true; };
    s.clean.categories = {};
    AppState state(s);
    MapModel& model = *state.map();
    model.scan(MapModel::Scope::folder(home.path("Fotos")));
    ASSERT_TRUE(waitUntil([&] { return model.root() != nullptr; }, 20000));
    const int64_t before = model.root()->size;
    // 3 + 3 + 5 = 11 MiB of files. At least, because folders may take up space of their own.
    EXPECT_GE(before, 11 * mib);
    FileNode* node = nullptr;
    // The nodes come from a real scan, so the file to delete is found by its url.
    for (auto* child : model.root()->children)
        if (child->url == gone) node = child;
    ASSERT_NE(node, nullptr);
    model.toggleMark(node);
    model.deleteMarked();
    ASSERT_TRUE(waitUntil([&] { return state.toast().has_value(); }, 20000));
    EXPECT_FALSE(TempTree::exists(gone));
    // Compared with the measured size, so whatever the folders add cancels out and exactly one
    // file's 3 MiB is missing.
    EXPECT_EQ(model.root()->size, before - 3 * mib);
    EXPECT_EQ(state.toast()->freed, 3 * mib);
    EXPECT_EQ(state.toast()->failures, 0);
}
