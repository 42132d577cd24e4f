/*
 * Checks the helpers that turn sizes and paths into text, repair invalid UTF-8, add up allocated
 * space and read modification dates. The text helpers are tested with plain tables of input and
 * expected output. The measuring tests share a fixture that builds a fresh tree for each test, and
 * some run the measurement as an unprivileged user or in a private mount namespace. The home tests
 * set HOME themselves before they ask for it.
 */
#include "Core/Format.h"

#include "support/MountNamespace.h"
#include "support/TempTree.h"
#include "support/Unprivileged.h"

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Units step by 1000, with no decimals for KB, at most one for MB and two from GB on, and trailing
// zeros dropped. Rounding can carry into the next unit: 999'499 gives 999 KB, but 999'500 would
// round to 1000 KB and becomes 1 MB, and 999'950'000 becomes 1 GB the same way. Zero and negative
// counts give 0 KB, while a single byte already shows as 1 KB. TB is the last unit, so larger
// counts just grow.
TEST(Bytes, TextOfCountsWithEitherDecimalSeparator) {
    struct Case {
        int64_t bytes;
        const char* point;
        const char* comma;
    };
    const Case cases[] = {
        {0, "0 KB", "0 KB"},
        {-1, "0 KB", "0 KB"},
        {INT64_MIN, "0 KB", "0 KB"},
        {1, "1 KB", "1 KB"},
        {999, "1 KB", "1 KB"},
        {1000, "1 KB", "1 KB"},
        {1500, "2 KB", "2 KB"},
        {999'499, "999 KB", "999 KB"},
        {999'500, "1 MB", "1 MB"},
        {1'050'000, "1.1 MB", "1,1 MB"},
        {999'950'000, "1 GB", "1 GB"},
        {1'200'000'000, "1.2 GB", "1,2 GB"},
        {1'234'567'890, "1.23 GB", "1,23 GB"},
        {999'995'000'000, "1 TB", "1 TB"},
        {5'000'000'000'000'000, "5000 TB", "5000 TB"},
        {INT64_MAX, "9223372.04 TB", "9223372,04 TB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Bytes::string(c.bytes, '.'), c.point) << c.bytes;
        EXPECT_EQ(Bytes::string(c.bytes, ','), c.comma) << c.bytes;
    }
    // A Spanish desktop groups whole terabytes with a point.
    EXPECT_EQ(Bytes::string(INT64_MAX, ',', "."), "9.223.372,04 TB");
    // Without the third argument the same count reads "5000 TB", as in the table above.
    EXPECT_EQ(Bytes::string(5'000'000'000'000'000, ',', "."), "5.000 TB");
    EXPECT_EQ(Bytes::string(1'234'567'890, ',', "."), "1,23 GB");
}

TEST(Home, FromEnvironmentWithoutTrailingSlash) {
    // First use in this process: each test runs as its own process.
    ::setenv("HOME", "/home/ana/", 1);
    EXPECT_EQ(Home::url(), "/home/ana");
    // The slash at the end of HOME is dropped, but one at the end of the relative part is kept.
    EXPECT_EQ(Home::path("Library/"), "/home/ana/Library/");
    EXPECT_EQ(Home::path("Library/Caches"), "/home/ana/Library/Caches");
}

// The match has to end at a whole folder name: /home/anabel begins with /home/ana but isn't inside
// it.
TEST(TildePath, ShortensOnlyTheHomeFolderAndBelow) {
    ::setenv("HOME", "/home/ana", 1);
    const std::pair<const char*, const char*> cases[] = {
        {"/home/ana", "~"},
        {"/home/ana/Library/Caches", "~/Library/Caches"},
        {"/home/anabel/Documents", "/home/anabel/Documents"},
        {"/home", "/home"},
        {"/Library/Caches", "/Library/Caches"},
    };
    for (const auto& [path, shown] : cases)
        EXPECT_EQ(tildePath(path), shown) << path;
    // Asked afresh each time.
    ::setenv("HOME", "/home/anabel/", 1);
    EXPECT_EQ(tildePath("/home/anabel/Documents"), "~/Documents");
}

// The results are computed while the table is built, and "-" stands for a file location that was
// refused. A leading dot doesn't start an extension, so .bashrc has none. In standardize, ".."
// cancels the part before it; at the root it is dropped, but in a relative path it stays when
// nothing is left to cancel: "a/../../b" gives "../b".
TEST(Path, Helpers) {
    const std::pair<std::string, std::string> cases[] = {
        {Path::join("/", "x"), "/x"},
        {Path::join("/a/", "/b"), "/a/b"},
        {Path::lastComponent("/a/b/"), "b"},
        {Path::lastComponent("/"), "/"},
        {Path::parent("/a/b"), "/a"},
        {Path::parent("/a"), "/"},
        {Path::parent("/"), "/"},
        {Path::extension("/x/Foo.APP", true), "app"},
        {Path::extension("/x/a."), ""},
        {Path::extension("/x/.bashrc"), ""},
        {Path::extension("/x/a.tar.gz"), "gz"},
        {Path::deletingExtension("/x/Foo.app/"), "Foo"},
        {Path::deletingExtension(".bashrc"), ".bashrc"},
        {Path::standardize("/a/./b/../c//"), "/a/c"},
        {Path::standardize("/../x"), "/x"},
        {Path::standardize("a/../../b"), "../b"},
        {Path::fileLocation("file:///a%20b/c%22").value_or("-"), "/a b/c\""},
        {Path::fileLocation("file://localhost/x").value_or("-"), "/x"},
        {Path::fileLocation("file://server/x").value_or("-"), "-"},
        {Path::fileLocation("https://x.org/a").value_or("-"), "-"},
    };
    for (const auto& [got, expected] : cases)
        EXPECT_EQ(got, expected);

    // A folder counts as inside itself, with or without a trailing slash, and "/ab" is not inside
    // "/a".
    const std::tuple<const char*, const char*, bool> inside[] = {
        {"/a/b", "/a", true}, {"/a", "/a/", true},   {"/ab", "/a", false},
        {"/x", "/", true},    {"/a", "/a/b", false},
    };
    for (const auto& [path, folder, expected] : inside)
        EXPECT_EQ(Path::isInside(path, folder), expected) << path;
}

// Bytes that begin a valid character but are cut short share one replacement, as in E2 82. Where
// the second byte can't follow the first, as in ED A0 80, each byte gets its own, so three bytes
// give three.
TEST(Text, EachMaximalInvalidSubsequenceBecomesOneReplacement) {
    const std::string r = "\xEF\xBF\xBD";
    // Some literals are split because a hex escape takes in all the hex digits after it: "\xFFb"
    // would be read as one number and not as a byte followed by the letter b.
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"ñ€😀", "ñ€😀"},
        {"\x80", r},
        {"a\xFF"
         "b",
         "a" + r + "b"},
        {"\xC0\xAF", r + r}, // overlong lead
        {"\xE2\x82", r},     // truncated three-byte form
        {"\xE2\x82"
         "A",
         r + "A"},
        {"\xED\xA0\x80", r + r + r},         // surrogate
        {"\xF4\x90\x80\x80", r + r + r + r}, // beyond U+10FFFF
        {"\xF0\x9F\x98", r},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(Text::fromUtf8Lossy(bytes), text);
}

class AllocatedSize : public ::testing::Test {
  protected:
    // The folder f holds 8192 + 4096 + 12288 + 4096 = 28672 bytes in files. The 40960 outside are
    // reachable only through the link, so following it would give 69632.
    void SetUp() override {
        tree.file("outside/big", 40960);
        tree.file("f/a", 8192);
        tree.file("f/.hidden", 4096);
        tree.file("f/App.app/Contents/MacOS/App", 12288);
        tree.file("f/deep/er/still/x", 4096);
        tree.folder("f/empty");
        tree.link("f/link", tree.path("outside"));
        tree.link("f/dangling", tree.path("nothing"));
        tree.fifo("f/pipe");
    }
    TempTree tree;
};

// Hidden files and the contents of an app bundle count like others. A link, a pipe, an empty
// folder and a missing path all measure 0.
TEST_F(AllocatedSize, FilesBelowCountLinksAndFoldersDoNot) {
    const std::pair<const char*, int64_t> cases[] = {
        {"f", 8192 + 4096 + 12288 + 4096},
        {"f/a", 8192},
        {"f/link", 0},
        {"f/dangling", 0},
        {"f/empty", 0},
        {"f/pipe", 0},
        {"missing", 0},
        {"outside", 40960},
    };
    for (const auto& [relative, bytes] : cases)
        EXPECT_EQ(allocatedSize(tree.path(relative)), bytes) << relative;
}

// The root is opened to other users so that they can reach f, while locked admits its owner alone.
// The sum must then be the usual 28672, without the 8192 in secret and without giving up on the
// rest.
TEST_F(AllocatedSize, UnreadableSubfolderIsLeftOut) {
    tree.file("f/locked/secret", 8192);
    ::chmod(tree.root().c_str(), 0755);
    ::chmod(tree.path("f/locked").c_str(), 0700);
    const auto measured = asUnprivileged([&] { return std::to_string(allocatedSize(tree.path("f"))); });
    ASSERT_TRUE(measured);
    EXPECT_EQ(*measured, std::to_string(8192 + 4096 + 12288 + 4096));
}

TEST_F(AllocatedSize, StaysOnItsFileSystem) {
    const std::string mount = tree.folder("f/mnt");
    const auto measured = inMountNamespace([&]() -> std::string {
        if (!mountTmpfs(mount)) return "no mount";
        // Written after the mount, so that the file lands on the other file system; its 100000
        // bytes must not appear in the sum.
        tree.write("f/mnt/on-other-fs", std::string(100000, 'x'));
        return std::to_string(allocatedSize(tree.path("f")));
    });
    if (!measured || *measured == "no mount") GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(*measured, std::to_string(8192 + 4096 + 12288 + 4096));
}

TEST(ModificationDate, OfAFileAndOfNothing) {
    TempTree tree;
    const std::string file = tree.file("a");
    // The access time is left alone. The quarter second in the modification time shows that
    // fractions aren't lost: 1'700'000'000 s and 250 ms are compared as one count of milliseconds.
    const timespec times[2] = {{0, UTIME_OMIT}, {1'700'000'000, 250'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    const auto date = modificationDate(file);
    ASSERT_TRUE(date);
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(date->time_since_epoch()).count(),
              1'700'000'000'250LL);
    EXPECT_FALSE(modificationDate(tree.path("missing")));
}

} // namespace
