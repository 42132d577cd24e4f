/*
 * Checks folder opening that refuses symbolic links, the search for mounts in a mount table, and
 * file identity across a bind mount. The first two work on a temporary tree and a handwritten
 * table. The third needs a private mount namespace: its findings are gathered there as text and
 * compared outside, and the test is skipped where such a namespace or the mount can't be had.
 */
#include "Core/FileSystem.h"

#include "support/MountNamespace.h"
#include "support/TempTree.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// A link is refused with ELOOP both in the middle of the path (toA/b) and as its last part
// (a/toC), even though both lead to real folders. A trailing slash does no harm, and a relative
// path is rejected with EINVAL.
TEST(FileSystem, OpensAFolderOnlyWithNoLinkOnTheWay) {
    TempTree tree;
    tree.folder("a/b/c");
    tree.link("toA", tree.path("a"));
    tree.link("a/toC", tree.path("a/b/c"));
    const std::string file = tree.file("a/file");
    struct Case {
        std::string path;
        int error; // 0: opens
    };
    const Case cases[] = {
        {tree.path("a/b/c"), 0},     {tree.path("a/b/c/"), 0},         {tree.path("toA/b"), ELOOP},
        {tree.path("a/toC"), ELOOP}, {tree.path("a/missing"), ENOENT}, {file, ENOTDIR},
        {"relative/a", EINVAL},
    };
    // The whole table runs once for each way of resolving, so both must agree on the error as well
    // as on success.
    for (bool kernelResolves : {true, false})
        for (const auto& c : cases) {
            // Clearing errno keeps an error left by an earlier row from passing as this row's
            // result.
            errno = 0;
            const int fd = FileSystem::openFolderWithoutLinks(c.path, kernelResolves);
            EXPECT_EQ(fd < 0 ? errno : 0, c.error) << c.path << (kernelResolves ? "" : " (by components)");
            if (fd >= 0) ::close(fd);
        }
}

// The fifth field of a line is the mount point and the fourth the folder mounted there, so
// /home/u/Documents must not match. A mount above the path doesn't count (/srv/jail/home/x), nor
// does a shared beginning of a name (/srv/jai). The file holds \040 for the space in "usb disk",
// which has to be decoded before comparing.
TEST(FileSystem, MountTableAtOrBelow) {
    TempTree tree;
    const std::string table =
        tree.write("mountinfo", "22 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
                                "40 22 0:35 / /media/usb\\040disk rw - vfat /dev/sdb1 rw\n"
                                "41 22 254:0 /home/u/Documents /srv/jail/home rw - ext4 /dev/vda rw\n");
    const std::pair<std::string, bool> cases[] = {
        {"/srv/jail", true}, {"/srv/jail/home", true},     {"/srv/jail/home/x", false},
        {"/srv/jai", false}, {"/media/usb disk", true},    {"/media/usb", false},
        {"/media", true},    {"/home/u/Documents", false},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(FileSystem::hasMountAtOrBelow(path, table), expected) << path;
    EXPECT_TRUE(FileSystem::hasMountAtOrBelow("/srv", tree.path("missing"))); // unreadable: assume one
}

// A bind mount shows the same device and inode at a second place, so these two alone can't tell
// the places apart; the mount has to be compared too.
TEST(FileSystem, IdentityTellsABindMountOfTheSameDisk) {
    TempTree tree;
    tree.folder("source/inner");
    tree.folder("target");
    const auto outcome = inMountNamespace([&]() -> std::string {
        if (!bindMount(tree.path("source"), tree.path("target"))) return "no mount";
        const int fd = ::open(tree.root().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const auto source = FileSystem::identify(fd, "source");
        const auto target = FileSystem::identify(fd, "target");
        // An empty name asks for the identity of the open folder itself.
        const auto self = FileSystem::identify(fd, "");
        ::close(fd);
        // Unlike "no mount", this text doesn't skip the test but fails the comparison at the end.
        if (!source || !target || !self) return "unreadable";
        std::string text;
        // The words stand in a fixed order: sameAs, device and inode, target as mount root, source
        // as mount root, and whether source shares the mount of its parent folder. A "-" means no.
        text += source->sameAs(*target) ? "same " : "differ ";
        text += source->device == target->device && source->inode == target->inode ? "inode " : "- ";
        text += target->mountRoot ? "root " : "- ";
        text += source->mountRoot ? "root " : "- ";
        text += self->isFolder() && source->mount == self->mount ? "one" : "two";
        return text;
    });
    if (!outcome || *outcome == "no mount") GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(*outcome, "differ inode root - one");
}

} // namespace
