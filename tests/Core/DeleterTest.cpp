/*
 * Runs Deleter::remove on real files in temporary trees and compares the whole result, then checks
 * what is left on disk. A FakeTool takes the place of the program that asks for administrator
 * rights and records its calls, so the tests can tell whether a request was made and with which
 * paths. Cases that depend on permissions run the deleter in a child as an unprivileged user, and
 * those that need mounts run it in a private mount namespace; both send their result back as text.
 * Two tests swap a folder for a link while a removal is under way. The last tests cover disk
 * figures and the probe for full disk access.
 */
#include "Core/Deleter.h"

#include "support/FakeTool.h"
#include "support/ForkedChild.h"
#include "support/MountNamespace.h"
#include "support/ProcessHome.h"
#include "support/TempTree.h"
#include "support/Unprivileged.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The real removal program, whose path comes in as a macro from outside. Tests pass it on so that
// the administrator step runs the actual code.
const std::string remover = QUON_REMOVE_PROGRAM;

// A result as text, so it can travel back from a forked child and compare in one go.
std::string encode(const DeletionResult& r) {
    // Keeps the order of both lists, so comparing two encoded results also compares the order in
    // which entries were settled.
    std::ostringstream out;
    out << "freed " << r.freed << "\n";
    for (const auto& path : r.deleted)
        out << "deleted " << path << "\n";
    for (const auto& [path, reason] : r.failed)
        out << "failed " << path << " : " << reason << "\n";
    return out.str();
}

// The deleter reports a system failure with the text of its errno, so expectations are built from
// the same source instead of fixed English words.
std::string systemText(int error) {
    return std::strerror(error);
}

// Hands `path` to the unprivileged user with `mode`.
void giveAway(const std::string& path, mode_t mode) {
    // Changing the owner takes root, so the tests that use this have to start as root. A failed
    // assertion leaves just this helper; the calling test goes on.
    ASSERT_EQ(::chown(path.c_str(), unprivilegedId, unprivilegedId), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

TEST(Deleter, EmptyBatchAsksNothing) {
    processHome();
    TempTree tree;
    FakeTool elevator(tree.path("bin"), "elevator");
    // Administrator rights are allowed here, so the empty call list below shows that an empty
    // batch does not raise a prompt.
    EXPECT_EQ(Deleter::remove({}, true, elevator.path()), DeletionResult{});
    EXPECT_TRUE(elevator.calls().empty());
}

TEST(Deleter, MixedBatchSettlesEachEntryInOrder) {
    const TempTree& home = processHome();
    const std::string documents = home.file("Documents/keep.txt", 4096);
    TempTree tree;
    FakeTool elevator(tree.path("bin"), "elevator");
    // Reachable through folder/a/linkOut and through folderLink, both of which are removed; it
    // survives if links are deleted as links and not followed.
    const std::string outside = tree.file("outside/target", 4096);
    // The link exists although its target does not, so it has to be removed and counted, unlike
    // the path "gone", which has nothing behind it.
    const std::string dangling = tree.link("dangling", tree.path("nowhere"));
    const std::string folder = tree.folder("folder");
    tree.file("folder/a/b/c/deep", 8192);
    tree.file("folder/.hidden");
    tree.fifo("folder/a/pipe");
    tree.link("folder/a/linkOut", tree.path("outside"));
    const std::string folderLink = tree.link("folderLink", tree.path("outside"));
    const std::string file = tree.file("file", 4096);
    // A link on the way that was there when the guard looked: judged, and removed, where it leads.
    const std::string reached = tree.file("elsewhere/reached", 4096);
    tree.link("toElsewhere", tree.path("elsewhere"));

    // Nearly all sizes are distinct powers of ten, so the freed total tells which entries were
    // counted.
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
            {tree.path("toElsewhere/reached"), 20},
        },
        true, elevator.path());

    DeletionResult expected;
    expected.freed = 100 + 1000 + 10000 + 100000 + 20;
    expected.deleted = {tree.path("gone"),
                        dangling,
                        folder,
                        folderLink,
                        "file://" + file,
                        file,
                        tree.path("toElsewhere/reached")};
    // The guard refuses these with its own two reasons. They are final: although administrator
    // rights are allowed, the elevator is not called.
    expected.failed = {{home.path("Documents"), "Carpeta del sistema"}, {"/usr/bin", "Zona protegida"}};
    EXPECT_EQ(encode(result), encode(expected));

    for (const auto& path : {dangling, folder, folderLink, file, reached})
        EXPECT_FALSE(TempTree::exists(path)) << path;
    EXPECT_TRUE(TempTree::exists(documents));
    EXPECT_TRUE(TempTree::exists(outside));
    EXPECT_TRUE(elevator.calls().empty());
}

// Neither another file system nor the same disk bound a second time is entered, and nothing holding a
// mount goes to the administrator: the bound source keeps its content.
TEST(Deleter, NeverEntersAnotherMount) {
    processHome();
    TempTree tree;
    const std::string volume = tree.folder("volume");
    tree.file("volume/sibling", 4096);
    const std::string mount = tree.folder("volume/mnt");
    const std::string precious = tree.file("source/Documents/precious.txt", 4096);
    const std::string victim = tree.folder("victim");
    const std::string chroot = tree.folder("victim/chroot/home");
    tree.file("victim/other", 4096);
    // A mount the user cannot even see, below a folder closed to them.
    tree.folder("sealed/inner/bound");
    ::chmod(tree.path("sealed/inner").c_str(), 0700);
    ::chmod(tree.root().c_str(), 0755);
    FakeTool elevator(tree.path("bin"), "elevator");
    // The fake elevator may be started by the unprivileged user, who must be able to write its
    // record; otherwise a call could go unnoticed and the check for no calls would prove nothing.
    giveAway(elevator.recordFolder(), 0755);
    const auto outcome = inMountNamespace([&]() -> std::string {
        if (!mountTmpfs(mount)) return "no mount";
        if (!bindMount(tree.path("source"), chroot) ||
            !bindMount(tree.path("source"), tree.path("sealed/inner/bound")))
            return "no bind mount";
        const std::string kept = mount + "/data";
        // One check covers both calls: if creat fails it returns -1, and closing -1 fails as well.
        if (::close(::creat(kept.c_str(), 0644)) != 0) return "no file";
        std::string text =
            encode(Deleter::remove({{volume, 1}, {mount, 2}, {victim, 3}}, true, elevator.path(), remover));
        // This folder belongs to root with mode 0700, so the user cannot look inside and find the
        // mount. The expected reason is still EXDEV, not a permission error that would lead to a
        // request.
        text += asUnprivileged([&] {
                    return encode(
                        Deleter::remove({{tree.path("sealed/inner"), 4}}, true, elevator.path(), remover));
                }).value_or("child failed");
        // Has to be asked inside the namespace, because the memory file system holding this file
        // is not visible from outside.
        return text + (TempTree::exists(kept) ? "kept" : "lost");
    });
    if (!outcome || *outcome == "no mount") GTEST_SKIP() << "no private mount namespace here";
    DeletionResult expected;
    // A mount point inside a folder makes the whole entry fail and frees nothing, even though its
    // other content is removed, as the checks on sibling and other show.
    expected.failed = {{volume, systemText(EXDEV)}, {mount, systemText(EXDEV)}, {victim, systemText(EXDEV)}};
    DeletionResult unprivileged;
    unprivileged.failed = {{tree.path("sealed/inner"), systemText(EXDEV)}};
    EXPECT_EQ(*outcome, encode(expected) + encode(unprivileged) + "kept");
    EXPECT_FALSE(TempTree::exists(tree.path("volume/sibling")));
    EXPECT_FALSE(TempTree::exists(tree.path("victim/other")));
    // The source of both bind mounts: entering either one would have deleted this file.
    EXPECT_TRUE(TempTree::exists(precious));
    EXPECT_TRUE(elevator.calls().empty());
}

// A chain far deeper than any stack allows, removed with a handful of descriptors (on a memory file system:
// a real disk spends most of the time discarding blocks).
TEST(Deleter, RemovesAnyDepthWithFewDescriptors) {
    processHome();
    TempTree tree;
    const std::string volume = tree.folder("volume");
    const std::string top = volume + "/deep";
    constexpr int depth = 100000;
    const auto outcome = inMountNamespace([&]() -> std::string {
        if (!mountTmpfs(volume)) return "no mount";
        // A dozen descriptors beyond those already open, fewer than the walk would like to hold.
        const rlim_t open = rlim_t(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                 std::filesystem::directory_iterator{}));
        // Applies to this child process alone, so the tests that follow keep their normal limit.
        const rlimit limit{open + 12, open + 12};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0 || ::mkdir(top.c_str(), 0755) != 0) return "no limit";
        int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Builds the chain relative to an open folder, since a path of 100,000 levels would be far
        // longer than the system accepts. Each parent is closed once its child is open, so
        // building holds two descriptors at most.
        for (int level = 0; level < depth && fd >= 0; ++level) {
            // Puts a file at every thousandth level, 100 in total, so the walk meets files as well
            // as folders on its way.
            if (level % 1000 == 0) ::close(::openat(fd, "file", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
            if (::mkdirat(fd, "d", 0755) != 0) return "cannot build";
            const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = next;
        }
        if (fd < 0) return "cannot build";
        ::close(fd);
        const std::string result = encode(Deleter::remove({{top, 5}}, false));
        return result + (TempTree::exists(top) ? "left" : "gone");
    });
    if (outcome && *outcome == "no mount") GTEST_SKIP() << "no private mount namespace here";
    DeletionResult expected;
    expected.freed = 5;
    expected.deleted = {top};
    // A child that dies, for example from a stack overflow through recursion, gives no text and
    // shows up as "crashed". Setup failures other than the missing mount also end here as a
    // mismatch.
    EXPECT_EQ(outcome.value_or("crashed"), encode(expected) + "gone");
}

// Entries the unprivileged user may not remove: a folder of theirs they cannot write to, holding awkward
// names, and a file of root's in a shared sticky folder (EPERM).
struct PermissionBatch {
    explicit PermissionBatch(std::string_view elevatorBody, int elevatorStatus = 0)
        : elevator(tree.path("bin"), "elevator", "", elevatorStatus, elevatorBody) {
        tree.folder("locked");
        // A quote, a backslash, a space and a leading dash would each be damaged if the paths went
        // through a shell or were joined into one string.
        for (const char* name : {"quo\"te", "back\\slash", "with space", "-leading"})
            awkward.push_back(tree.file(std::string("locked/") + name, 4096));
        // The user can empty locked/sub, which is theirs and writable, but cannot remove the
        // folder itself from locked, so the failure appears at the last step.
        tree.file("locked/sub/inner", 4096);
        giveAway(tree.path("locked/sub"), 0755);
        // The user owns the folder but has no write permission on it. As its owner they can
        // restore that permission, which is how the granting elevator succeeds without being root.
        giveAway(tree.path("locked"), 0555);
        // The folder is open to everyone but sticky, so just the owner of the file or folder, or
        // root, may remove the file. Here both belong to root.
        tree.file("shared/theirs", 4096);
        ::chmod(tree.path("shared").c_str(), 01777);
        // A plain removable file, the control that has to go whatever happens to the administrator
        // request.
        mine = tree.file("free/mine", 4096);
        giveAway(tree.path("free"), 0755);
        giveAway(elevator.recordFolder(), 0755);
        ::chmod(tree.root().c_str(), 0755);
    }

    // Runs the deleter in a child that has given up root, because root would pass all the
    // permission checks these entries are meant to fail.
    std::string run(const std::vector<DeletionEntry>& entries, bool allowAdmin) const {
        const auto text = asUnprivileged(
            [&] { return encode(Deleter::remove(entries, allowAdmin, elevator.path(), program)); });
        return text.value_or("child failed");
    }

    // Must stay declared before elevator: members are initialised in this order, and the
    // elevator's folder is taken from the tree.
    TempTree tree;
    FakeTool elevator;
    // Can be replaced by a test to see what happens when the removal program does not exist.
    std::string program = remover;
    std::vector<std::string> awkward;
    std::string mine;
};

// Plays pkexec granting the request: makes the folders of the paths after "--" writable, then runs the
// program for the calling user.
constexpr const char* grantingElevator = R"sh(seen=
for a in "$@"; do
  if [ -n "$seen" ]; then chmod u+w -- "$(dirname -- "$a")" 2>/dev/null; fi
  if [ "$a" = "--" ]; then seen=1; fi
done
PKEXEC_UID=$(id -u) "$@"; exit $?)sh";

// One request for every permission failure; the program's status does not speak for the whole batch: a
// path it could not remove fails alone, the others count as deleted with their sizes.
TEST(Deleter, PermissionFailuresGoInOneAdministratorRequest) {
    processHome();
    PermissionBatch batch(grantingElevator);
    std::vector<DeletionEntry> entries;
    int64_t size = 1;
    for (const auto& path : batch.awkward)
        entries.push_back({path, size *= 10});
    const std::string sub = batch.tree.path("locked/sub");
    const std::string shared = batch.tree.path("shared/theirs");
    entries.push_back({sub, 7});
    entries.push_back({shared, 20000});
    entries.push_back({batch.mine, 3});

    DeletionResult expected;
    // Gives 11,120; the 20,000 of the shared file is absent because that file stays.
    expected.freed = 10 + 100 + 1000 + 10000 + 7 + 3;
    // First in the result although last in the batch: what the user can remove alone is settled
    // first, and the paths sent to the administrator follow afterwards.
    expected.deleted = {batch.mine};
    for (const auto& path : batch.awkward)
        expected.deleted.push_back(path);
    expected.deleted.push_back(sub);
    expected.failed = {{shared, "No se pudo borrar"}};
    EXPECT_EQ(batch.run(entries, true), encode(expected));

    // The exact command expected: the program, "--" to end the options, then each failed path as
    // its own argument in batch order. The file the user could remove is not in it.
    std::vector<std::string> command{remover, "--"};
    for (const auto& path : batch.awkward)
        command.push_back(path);
    command.push_back(sub);
    command.push_back(shared);
    EXPECT_EQ(batch.elevator.calls(), std::vector<std::vector<std::string>>{command});
    for (const auto& path : batch.awkward)
        EXPECT_FALSE(TempTree::exists(path)) << path;
    // The fake elevator still runs as the user, who can neither change root's sticky folder nor
    // delete from it, so this path remains even after a granted request.
    EXPECT_TRUE(TempTree::exists(shared));
}

TEST(Deleter, RefusedOrIneffectiveRequestAndNoAdministrator) {
    processHome();
    struct Case {
        const char* name;
        const char* body; // nullptr: no elevator at all
        int status;
        bool allowAdmin;
        // Whether the removal program exists; without it no prompt may appear, since nothing could
        // be run afterwards.
        bool program;
        std::string lockedReason;
        std::string sharedReason;
        // Whether a call to the elevator has to be on record.
        bool asked;
    };
    // Statuses 126 and 127 mean that the request was refused, and both paths get that reason.
    // After any other status the disk decides: even with status 0, a path still there is reported
    // as not removed. If administrator rights are not allowed, the original errno texts stay,
    // EACCES for the locked folder and EPERM for the sticky one.
    const Case cases[] = {
        {"cancelled prompt", "", 126, true, true, "Permiso de administrador denegado",
         "Permiso de administrador denegado", true},
        {"not authorised", "", 127, true, true, "Permiso de administrador denegado",
         "Permiso de administrador denegado", true},
        {"ran but removed nothing", "", 0, true, true, "No se pudo borrar", "No se pudo borrar", true},
        {"failed and removed nothing", "", 1, true, true, "No se pudo borrar", "No se pudo borrar", true},
        {"no administrator", "", 0, false, true, systemText(EACCES), systemText(EPERM), false},
        {"no elevator at all", nullptr, 0, true, true, "No se pudo borrar", "No se pudo borrar", false},
        {"no removal program", "", 0, true, false, "No se pudo borrar", "No se pudo borrar", false},
    };
    for (const auto& c : cases) {
        PermissionBatch batch(c.body ? c.body : "", c.status);
        if (!c.body) ::unlink(batch.elevator.path().c_str());
        if (!c.program) batch.program = batch.tree.path("bin/no-such-program");
        const std::string locked = batch.awkward[0];
        const std::string shared = batch.tree.path("shared/theirs");
        DeletionResult expected;
        // The user's own file is removed in each case, so a refused or failed request does not
        // undo or hide that success.
        expected.freed = 3;
        expected.deleted = {batch.mine};
        expected.failed = {{locked, c.lockedReason}, {shared, c.sharedReason}};
        EXPECT_EQ(batch.run({{locked, 10}, {shared, 20}, {batch.mine, 3}}, c.allowAdmin), encode(expected))
            << c.name;

        const auto calls = batch.elevator.calls();
        if (c.asked) {
            const std::vector<std::string> command{remover, "--", locked, shared};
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
    // Seen by root this leads to /usr/share, but the user cannot search the sealed folder to find
    // that out. The entry keeps its EACCES even though administrator rights are allowed.
    const std::string behind = batch.tree.path("sealed/toUsr/share");
    DeletionResult expected;
    expected.failed = {{behind, systemText(EACCES)}};
    EXPECT_EQ(batch.run({{behind, 1}}, true), encode(expected));
    EXPECT_TRUE(batch.elevator.calls().empty());
}

// Another user swaps a folder of the path with a link to the home folder, over and over, while the deleter
// runs: whatever the guard saw, the home's Documents never goes.
TEST(Deleter, ParentSwappedForALinkNeverLeadsOutside) {
    const TempTree& home = processHome();
    const std::string precious = home.file("Documents/precious.txt", 4096);
    TempTree tree;
    const std::string parent = tree.folder("p");
    // Once swapped, the name p leads to the home folder, so p/Documents means the real Documents
    // that must survive.
    tree.link("l", home.root());
    giveAway(parent, 0755);
    // Exchanging the names p and l takes write permission on the folder that holds them, so the
    // swapping user has to own it.
    giveAway(tree.root(), 0755);
    // The real folder, wherever its name goes.
    const int real = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Without this descriptor the setup in the loop would have to go through the name p, which may
    // lead to the home folder at that moment.
    ASSERT_GE(real, 0);
    const std::string p = parent, l = tree.path("l");
    // The exchange is atomic, so both names exist all the time and p is either the folder or the
    // link, with no gap in which it is missing.
    LoopingChild swapper(dropToUnprivileged,
                         [&] { ::renameat2(AT_FDCWD, p.c_str(), AT_FDCWD, l.c_str(), RENAME_EXCHANGE); });
    ASSERT_TRUE(swapper.running());

    constexpr int tries = 10000;
    int lost = 0, removed = 0, refused = 0;
    const std::string target = parent + "/Documents";
    for (int i = 0; i < tries; ++i) {
        ::mkdirat(real, "Documents", 0755);
        ::close(::openat(real, "Documents/file", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        // The two setup calls before this may fail harmlessly when a refused try left its folder
        // or file in place.
        const DeletionResult result = Deleter::remove({{target, 1}}, false);
        removed += int(result.deleted.size());
        refused += int(result.failed.size());
        if (!TempTree::exists(precious)) {
            ++lost;
            // Put back after a loss, so that each later try is judged on its own.
            home.file("Documents/precious.txt", 4096);
        }
    }
    ::close(real);
    EXPECT_EQ(lost, 0) << "of " << tries << " tries";
    // Both sides of the race were met.
    EXPECT_GT(removed, 0);
    // Together with the check on removed, this shows that the race took place: zero losses would
    // mean little if the link had not been in the way at least once.
    EXPECT_GT(refused, 0);
}

// The same swap while the password prompt is up, then the real removal program as the administrator: the
// folder the guard protects keeps its content.
TEST(Deleter, ParentSwappedWhileThePromptIsUpNeverLeadsOutside) {
    const TempTree& home = processHome();
    const std::string keychains = home.folder("Library/Keychains");
    // The fake elevator runs the removal program as the user. The user therefore has to own this
    // folder, or plain permissions would save its content and hide a wrong removal.
    giveAway(keychains, 0755);
    TempTree tree;
    giveAway(tree.root(), 0755);
    const std::string locked = tree.path("locked");
    const std::string target = locked + "/victim";
    const std::string secret = keychains + "/victim";
    // When called, it moves the locked folder aside, puts a link to the keychain folder in its
    // place and then runs the command it was given. The path judged before the prompt now leads
    // somewhere else.
    FakeTool elevator(tree.path("bin"), "elevator", "", 0,
                      "mv -- '" + locked + "' '" + locked + ".real' && ln -s '" + keychains + "' '" + locked +
                          "'\nPKEXEC_UID=$(id -u) \"$@\"; exit $?");
    giveAway(elevator.recordFolder(), 0755);

    constexpr int tries = 20;
    int lost = 0;
    for (int i = 0; i < tries; ++i) {
        std::error_code ignored;
        // Removes the link left by the previous try, not what it points to. This must come before
        // the files are made, or "locked/victim" would be written into the keychain folder. In the
        // first try there is nothing to remove, and the error is ignored.
        std::filesystem::remove(locked, ignored);
        std::filesystem::remove_all(locked + ".real", ignored);
        tree.file("locked/victim", 4096);
        giveAway(target, 0644);
        // Comes last for this folder: without write permission the first removal fails, and that
        // failure is what brings up the request.
        giveAway(locked, 0555);
        home.file("Library/Keychains/victim", 4096);
        giveAway(secret, 0644);
        const auto text = asUnprivileged([&] {
            return encode(Deleter::remove({{target, 1}}, true, elevator.path(), remover));
        });
        DeletionResult expected;
        expected.failed = {{target, "No se pudo borrar"}};
        EXPECT_EQ(text.value_or("child failed"), encode(expected)) << "try " << i;
        if (!TempTree::exists(secret)) ++lost;
    }
    EXPECT_EQ(lost, 0) << "of " << tries << " tries";
    // One request per try proves that each swap really happened; without it, zero losses could
    // mean that the prompt was not reached.
    EXPECT_EQ(elevator.calls().size(), size_t(tries));
}

TEST(DiskInfo, Figures) {
    struct Case {
        DiskInfo info;
        int64_t used;
        double fraction;
    };
    // With 1000 total and 250 available, 750 is used, a fraction of 0.75. More available than
    // total is held at 0 instead of going negative, and a total of zero or less gives the fraction
    // 0 without a division.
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
    // A volume that cannot be read gives an empty record, not an error.
    EXPECT_EQ(DiskInfo::current("/no/such/volume"), DiskInfo{});
}

TEST(Permissions, ProbeOpensTheDatabaseElseListsSafari) {
    const std::string database = "Library/Application Support/com.apple.TCC/TCC.db";
    struct Case {
        const char* name;
        std::function<void(const TempTree&)> build;
        // The results differ by user because root passes the mode bits: a 0600 file or 0700 folder
        // owned by root is open to root and closed to the user.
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
             // Made with ordinary permissions, so the user can list it and gets a yes even though
             // the database is closed to them.
             t.folder("Library/Safari");
         },
         true, true},
    };
    for (const auto& c : cases) {
        TempTree home;
        ::chmod(home.root().c_str(), 0755);
        c.build(home);
        EXPECT_EQ(Permissions::hasFullDiskAccess(home.root()), c.asRoot) << c.name;
        // The child can hand back just text, so the answer travels as "yes" or "no"; a failed
        // child gives "?" and matches neither.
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
    // The link has to arrive as one single argument. If the handler leaves no record within about
    // 5 seconds (500 waits of 10 ms), the list is still empty and this fails.
    EXPECT_EQ(handler.calls(),
              (std::vector<std::vector<std::string>>{
                  {"x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles"}}));
    Permissions::openFullDiskAccessSettings(tree.path("no-handler")); // ignored, no crash
}

} // namespace
