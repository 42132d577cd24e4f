#include "Core/Deleter.h"

#include "support/FakeTool.h"
#include "support/MountNamespace.h"
#include "support/ProcessHome.h"
#include "support/TempTree.h"
#include "support/Unprivileged.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A result as text, so it can travel back from a forked child and compare in one go.
std::string encode(const DeletionResult& r) {
    std::ostringstream out;
    out << "freed " << r.freed << "\n";
    for (const auto& path : r.deleted)
        out << "deleted " << path << "\n";
    for (const auto& [path, reason] : r.failed)
        out << "failed " << path << " : " << reason << "\n";
    return out.str();
}

std::string systemText(int error) {
    return std::strerror(error);
}

// Hands `path` to the unprivileged user with `mode`.
void giveAway(const std::string& path, mode_t mode) {
    ASSERT_EQ(::chown(path.c_str(), unprivilegedId, unprivilegedId), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

TEST(Deleter, EmptyBatchAsksNothing) {
    processHome();
    TempTree tree;
    FakeTool elevator(tree.path("bin"), "elevator");
    EXPECT_EQ(Deleter::remove({}, true, elevator.path()), DeletionResult{});
    EXPECT_TRUE(elevator.calls().empty());
}

TEST(Deleter, MixedBatchSettlesEachEntryInOrder) {
    const TempTree& home = processHome();
    const std::string documents = home.file("Documents/keep.txt", 4096);
    TempTree tree;
    FakeTool elevator(tree.path("bin"), "elevator");
    const std::string outside = tree.file("outside/target", 4096);
    const std::string dangling = tree.link("dangling", tree.path("nowhere"));
    const std::string folder = tree.folder("folder");
    tree.file("folder/a/b/c/deep", 8192);
    tree.file("folder/.hidden");
    tree.fifo("folder/a/pipe");
    tree.link("folder/a/linkOut", tree.path("outside"));
    const std::string folderLink = tree.link("folderLink", tree.path("outside"));
    const std::string file = tree.file("file", 4096);

    const DeletionResult result = Deleter::remove(
        {
            {home.path("Documents"), 1},
            {tree.path("gone"), 10},
            {dangling, 100},
            {folder, 1000},
            {folderLink, 10000},
            {"file://" + file, 100000},
            {file, 1000000},
            {"/usr/bin", 5},
        },
        true, elevator.path());

    DeletionResult expected;
    expected.freed = 100 + 1000 + 10000 + 100000;
    expected.deleted = {tree.path("gone"), dangling, folder, folderLink, "file://" + file, file};
    expected.failed = {{home.path("Documents"), "Carpeta del sistema"}, {"/usr/bin", "Zona protegida"}};
    EXPECT_EQ(encode(result), encode(expected));

    for (const auto& path : {dangling, folder, folderLink, file})
        EXPECT_FALSE(TempTree::exists(path)) << path;
    EXPECT_TRUE(TempTree::exists(documents));
    EXPECT_TRUE(TempTree::exists(outside));
    EXPECT_TRUE(elevator.calls().empty());
}

TEST(Deleter, NeverEntersAnotherFileSystem) {
    processHome();
    TempTree tree;
    const std::string volume = tree.folder("volume");
    tree.file("volume/sibling", 4096);
    const std::string mount = tree.folder("volume/mnt");
    const std::string elevator = FakeTool(tree.path("bin"), "elevator").path();
    const auto outcome = inMountNamespace([&]() -> std::string {
        if (!mountTmpfs(mount)) return "no mount";
        const std::string kept = mount + "/data";
        if (::close(::creat(kept.c_str(), 0644)) != 0) return "no file";
        const DeletionResult result = Deleter::remove({{volume, 1}, {mount, 2}}, true, elevator);
        return encode(result) + (TempTree::exists(kept) ? "kept" : "lost");
    });
    if (!outcome || *outcome == "no mount") GTEST_SKIP() << "no private mount namespace here";
    DeletionResult expected;
    expected.failed = {{volume, systemText(EXDEV)}, {mount, systemText(EXDEV)}};
    EXPECT_EQ(*outcome, encode(expected) + "kept");
    EXPECT_FALSE(TempTree::exists(tree.path("volume/sibling")));
}

// Entries the unprivileged user may not remove: a folder of theirs they cannot write to, holding awkward
// names, and a file of root's in a shared sticky folder (EPERM).
struct PermissionBatch {
    explicit PermissionBatch(std::string_view elevatorBody, int elevatorStatus = 0)
        : elevator(tree.path("bin"), "elevator", "", elevatorStatus, elevatorBody) {
        tree.folder("locked");
        for (const char* name : {"quo\"te", "back\\slash", "with space", "-leading"})
            awkward.push_back(tree.file(std::string("locked/") + name, 4096));
        tree.file("locked/sub/inner", 4096);
        giveAway(tree.path("locked/sub"), 0755);
        giveAway(tree.path("locked"), 0555);
        tree.file("shared/theirs", 4096);
        ::chmod(tree.path("shared").c_str(), 01777);
        mine = tree.file("free/mine", 4096);
        giveAway(tree.path("free"), 0755);
        giveAway(elevator.recordFolder(), 0755);
        ::chmod(tree.root().c_str(), 0755);
    }

    std::string run(const std::vector<DeletionEntry>& entries, bool allowAdmin) const {
        const auto text =
            asUnprivileged([&] { return encode(Deleter::remove(entries, allowAdmin, elevator.path())); });
        return text.value_or("child failed");
    }

    TempTree tree;
    FakeTool elevator;
    std::vector<std::string> awkward;
    std::string mine;
};

// Plays an administrator: makes the folders of the paths after "--" writable, then runs the command.
constexpr const char* grantingElevator = R"sh(seen=
for a in "$@"; do
  if [ -n "$seen" ]; then chmod u+w -- "$(dirname -- "$a")" 2>/dev/null; fi
  if [ "$a" = "--" ]; then seen=1; fi
done
"$@"; exit $?)sh";

TEST(Deleter, PermissionFailuresGoInOneAdministratorRequest) {
    processHome();
    PermissionBatch batch(grantingElevator);
    std::vector<DeletionEntry> entries;
    int64_t size = 1;
    for (const auto& path : batch.awkward)
        entries.push_back({path, size *= 10});
    const std::string sub = batch.tree.path("locked/sub");
    entries.push_back({sub, 7});
    entries.push_back({batch.mine, 3});

    DeletionResult expected;
    expected.freed = 10 + 100 + 1000 + 10000 + 7 + 3;
    expected.deleted = {batch.mine};
    for (const auto& path : batch.awkward)
        expected.deleted.push_back(path);
    expected.deleted.push_back(sub);
    EXPECT_EQ(batch.run(entries, true), encode(expected));

    std::vector<std::string> command{"/bin/rm", "-rf", "--one-file-system", "--"};
    for (const auto& path : batch.awkward)
        command.push_back(path);
    command.push_back(sub);
    EXPECT_EQ(batch.elevator.calls(), std::vector<std::vector<std::string>>{command});
    for (const auto& path : batch.awkward)
        EXPECT_FALSE(TempTree::exists(path)) << path;
}

TEST(Deleter, RefusedOrIneffectiveRequestAndNoAdministrator) {
    processHome();
    struct Case {
        const char* name;
        const char* body;
        int status;
        bool allowAdmin;
        std::string lockedReason;
        std::string sharedReason;
        bool asked;
    };
    const Case cases[] = {
        {"cancelled prompt", "", 126, true, "Permiso de administrador denegado",
         "Permiso de administrador denegado", true},
        {"not authorised", "", 127, true, "Permiso de administrador denegado",
         "Permiso de administrador denegado", true},
        {"ran but removed nothing", "", 0, true, "No se pudo borrar", "No se pudo borrar", true},
        {"no administrator", "", 0, false, systemText(EACCES), systemText(EPERM), false},
        {"no elevator at all", nullptr, 0, true, "No se pudo borrar", "No se pudo borrar", false},
    };
    for (const auto& c : cases) {
        PermissionBatch batch(c.body ? c.body : "", c.status);
        if (!c.body) ::unlink(batch.elevator.path().c_str());
        const std::string locked = batch.awkward[0];
        const std::string shared = batch.tree.path("shared/theirs");
        DeletionResult expected;
        expected.freed = 3;
        expected.deleted = {batch.mine};
        expected.failed = {{locked, c.lockedReason}, {shared, c.sharedReason}};
        EXPECT_EQ(batch.run({{locked, 10}, {shared, 20}, {batch.mine, 3}}, c.allowAdmin), encode(expected))
            << c.name;

        const auto calls = batch.elevator.calls();
        if (c.asked) {
            const std::vector<std::string> command{"/bin/rm", "-rf",  "--one-file-system",
                                                   "--",      locked, shared};
            EXPECT_EQ(calls, std::vector<std::vector<std::string>>{command}) << c.name;
        } else {
            EXPECT_TRUE(calls.empty()) << c.name;
        }
        EXPECT_TRUE(TempTree::exists(locked)) << c.name;
        EXPECT_TRUE(TempTree::exists(shared)) << c.name;
    }
}

// Behind a folder closed to the user the guard cannot see where a link leads; rights must not pass it.
TEST(Deleter, NoAdministratorRequestBehindAFolderTheUserCannotSearch) {
    processHome();
    PermissionBatch batch("");
    batch.tree.link("sealed/toUsr", "/usr");
    ::chmod(batch.tree.path("sealed").c_str(), 0700);
    const std::string behind = batch.tree.path("sealed/toUsr/share");
    DeletionResult expected;
    expected.failed = {{behind, systemText(EACCES)}};
    EXPECT_EQ(batch.run({{behind, 1}}, true), encode(expected));
    EXPECT_TRUE(batch.elevator.calls().empty());
}

TEST(DiskInfo, Figures) {
    struct Case {
        DiskInfo info;
        int64_t used;
        double fraction;
    };
    const Case cases[] = {
        {{0, 0}, 0, 0.0},
        {{1000, 250}, 750, 0.75},
        {{1000, 1500}, 0, 0.0},
        {{-5, 0}, 0, 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.info.used(), c.used) << c.info.total << "/" << c.info.available;
        EXPECT_DOUBLE_EQ(c.info.fraction(), c.fraction) << c.info.total << "/" << c.info.available;
    }
    const DiskInfo root = DiskInfo::current();
    EXPECT_GT(root.total, 0);
    EXPECT_LE(root.available, root.total);
    EXPECT_EQ(DiskInfo::current("/no/such/volume"), DiskInfo{});
}

TEST(Permissions, ProbeOpensTheDatabaseElseListsSafari) {
    const std::string database = "Library/Application Support/com.apple.TCC/TCC.db";
    struct Case {
        const char* name;
        std::function<void(const TempTree&)> build;
        bool asRoot;
        bool asUser;
    };
    const Case cases[] = {
        {"nothing", [](const TempTree&) {}, false, false},
        {"database", [&](const TempTree& t) { t.file(database); }, true, true},
        {"empty Safari folder", [](const TempTree& t) { t.folder("Library/Safari"); }, true, true},
        // Opening a FIFO without O_NONBLOCK would wait for a writer forever.
        {"database is a FIFO", [&](const TempTree& t) { t.fifo(database); }, true, true},
        {"both closed to the user",
         [&](const TempTree& t) {
             ::chmod(t.file(database).c_str(), 0600);
             ::chmod(t.folder("Library/Safari").c_str(), 0700);
         },
         true, false},
        {"database closed, Safari open",
         [&](const TempTree& t) {
             ::chmod(t.file(database).c_str(), 0600);
             t.folder("Library/Safari");
         },
         true, true},
    };
    for (const auto& c : cases) {
        TempTree home;
        ::chmod(home.root().c_str(), 0755);
        c.build(home);
        EXPECT_EQ(Permissions::hasFullDiskAccess(home.root()), c.asRoot) << c.name;
        const auto asUser = asUnprivileged(
            [&] { return std::string(Permissions::hasFullDiskAccess(home.root()) ? "yes" : "no"); });
        EXPECT_EQ(asUser.value_or("?"), c.asUser ? "yes" : "no") << c.name;
    }
}

TEST(Permissions, SettingsLinkGoesToTheHandler) {
    TempTree tree;
    FakeTool handler(tree.path("bin"), "handler");
    Permissions::openFullDiskAccessSettings(handler.path());
    // The handler runs detached; give it a moment to leave its record.
    for (int i = 0; i < 500 && handler.calls().empty(); ++i)
        ::usleep(10000);
    EXPECT_EQ(handler.calls(),
              (std::vector<std::vector<std::string>>{
                  {"x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles"}}));
    Permissions::openFullDiskAccessSettings(tree.path("no-handler")); // ignored, no crash
}

} // namespace
