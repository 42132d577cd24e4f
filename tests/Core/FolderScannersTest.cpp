/*
 * Runs the cleanup scanners against a made-up home folder and checks which entries they offer, in
 * what order and with what texts. The tests write files of known size, set dates or owners where a
 * filter depends on them, scan, and compare names, ids or whole items. Where age matters, one
 * instant is taken first and used for both the file dates and the scan, so limits can be tested to
 * the second. Tests that use a made-up home first check that they have a process of their own.
 */
#include "Core/Cleanup.h"

#include "Core/Privacy.h"
#include "support/FakeHome.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace std::chrono_literals;
using CleanCatalog::children;
using Clock = std::chrono::system_clock;

namespace {

constexpr auto day = 86'400s;

// Order is kept, so comparing these lists also checks how the scanner sorted the items.
std::vector<std::string> names(const std::vector<CleanItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items)
        out.push_back(item.name);
    return out;
}

std::vector<std::string> ids(const std::vector<CleanItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items)
        out.push_back(item.id);
    return out;
}

using Names = std::vector<std::string>;

} // namespace

// The sizes are chosen so that order shows: 16384, then the two of 8192, then 4096. Empty files
// and folders, the two desktop bookkeeping files, the link and the name passed as an exclusion
// must all be missing.
TEST(FolderScanners, ChildrenOffersNonEmptyEntriesLargestFirst) {
    SKIP_UNLESS_OWN_PROCESS();
    FakeHome home;
    home.file("box/small", 4096);
    home.file("box/big", 16384);
    home.file("box/mid", 8192);
    home.file("box/same", 8192); // equal sizes keep listing order
    home.file("box/.DS_Store", 4096);
    home.file("box/.localized", 4096);
    home.file("box/empty", 0);
    home.folder("box/emptyFolder");
    home.file("box/skipMe", 4096);
    home.file("elsewhere/target", 65536);
    home.link("box/link", home.path("elsewhere/target")); // a link measures 0 and is never listed through

    const auto items = children(home.path("box"), {"skipMe"});
    EXPECT_EQ(names(items), (Names{"big", "mid", "same", "small"}));
    // The id and the path to remove are both the full path, while the text shown to the user is
    // shortened with a tilde.
    const CleanItem expected{
        home.path("box/big"), "big",       "~/box/big", 16384, CleanItem::Remove{home.path("box/big")},
        std::nullopt,         std::nullopt};
    EXPECT_EQ(items.front(), expected);
    // A folder that doesn't exist gives an empty list and no error.
    EXPECT_TRUE(children(home.path("missing")).empty());
}

// With a limit of 3 days, a file modified exactly 3 days before now is offered and one modified a
// second later is not.
TEST(FolderScanners, ChildrenAgeFilterKeepsTheCutoffItself) {
    SKIP_UNLESS_OWN_PROCESS();
    FakeHome home;
    const auto now = Clock::now();
    const struct {
        const char* name;
        Clock::time_point modified;
        bool offered;
    } cases[] = {
        {"atCutoff", now - 3 * day, true},
        {"secondLater", now - 3 * day + 1s, false},
        {"older", now - 30 * day, true},
        {"fresh", now, false},
    };
    Names expected;
    for (const auto& c : cases) {
        setDates(home.file(std::string("tmp/") + c.name, 4096), c.modified);
        if (c.offered) expected.push_back(c.name);
    }
    // All files have the same size, so the scanner leaves them in listing order, which the sorted
    // names stand for.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names(children(home.path("tmp"), {}, 3, false, 0, now)), expected);
    // Without an age limit all the files come back, which shows that the date alone kept the
    // others out above.
    EXPECT_EQ(children(home.path("tmp"), {}, std::nullopt, false, 0, now).size(), std::size(cases));
}

// The owner is compared only when the fourth argument is true. With false both files are listed,
// and the other account's comes first because it is larger.
TEST(FolderScanners, ChildrenOwnerFilterLeavesOutOtherAccounts) {
    SKIP_UNLESS_OWN_PROCESS();
    FakeHome home;
    home.file("shared/mine", 4096);
    const std::string theirs = home.file("shared/theirs", 8192);
    // Giving a file away needs privileges, so the test stops here if it lacks them instead of
    // passing with both files its own.
    ASSERT_EQ(::lchown(theirs.c_str(), 65534, 65534), 0);
    const auto me = CleanCatalog::currentUser();
    EXPECT_EQ(names(children(home.path("shared"), {}, std::nullopt, true, 0, Clock::now(), me)),
              (Names{"mine"}));
    EXPECT_EQ(names(children(home.path("shared"), {}, std::nullopt, false, 0, Clock::now(), me)),
              (Names{"theirs", "mine"}));
}

// One guard protects certain folders from deletion, the other depends on the cached privacy
// answer; an entry has to pass both.
TEST(FolderScanners, ChildrenAsksBothGuards) {
    SKIP_UNLESS_OWN_PROCESS();
    FakeHome home;
    home.file("notes.txt", 4096);
    home.file("Downloads/a.zip", 4096);
    home.file("Library/Caches/x", 4096);
    // The home's own top folders are protected from deletion; a plain file beside them is not.
    EXPECT_EQ(names(children(home.root())), (Names{"notes.txt"}));

    home.file("Library/Containers/com.acme.app/data", 4096);
    EXPECT_EQ(children(home.path("Library/Containers")).size(), 1u);
    // The cached answer is the one thing that changes between the two listings, so it must be what
    // empties the second.
    Privacy::setCachedForTesting(false);
    EXPECT_TRUE(children(home.path("Library/Containers")).empty());
}

// With one level flattened, the files inside A and B are offered in place of the folders, sorted
// together by size: 12288, 8192, then two of 4096 in listing order. A plain file at the top stays
// as it is.
TEST(FolderScanners, ChildrenFlattensOneLevelWithoutFollowingLinks) {
    SKIP_UNLESS_OWN_PROCESS();
    FakeHome home;
    home.file("Archives/A/x", 8192);
    home.file("Archives/A/y", 4096);
    home.file("Archives/B/z", 12288);
    home.file("Archives/plain", 4096);
    home.link("Archives/linked", home.path("Archives/A"));
    EXPECT_EQ(ids(children(home.path("Archives"), {}, std::nullopt, false, 1)),
              (Names{home.path("Archives/B/z"), home.path("Archives/A/x"), home.path("Archives/A/y"),
                     home.path("Archives/plain")}));
    // Without flattening, A adds up to 8192 + 4096 = 12288, the same as B, so listing order
    // decides between them.
    EXPECT_EQ(names(children(home.path("Archives"))), (Names{"A", "B", "plain"}));
}

// The same entry name is shown differently depending on the folder being listed: the long suffix
// after "MyApp-" is cut in DerivedData but kept in Other, and the Safari identifier is made
// readable in Caches but not in Stuff.
TEST(FolderScanners, ChildrenNamesEntriesByTheListedFolder) {
    SKIP_UNLESS_OWN_PROCESS();
    FakeHome home;
    const std::string hashed = "MyApp-abcdefghijklmnopqrstuvwxyzab";
    home.file("Library/Developer/Xcode/DerivedData/" + hashed + "/Index", 4096);
    home.file("Other/" + hashed + "/Index", 4096);
    home.file("Projects/Caches/com.apple.Safari/db", 4096);
    home.file("Projects/Stuff/com.apple.Safari/db", 4096);

    auto derived = children(home.path("Library/Developer/Xcode/DerivedData"));
    ASSERT_EQ(derived.size(), 1u);
    EXPECT_EQ(derived[0].name, "MyApp");
    EXPECT_EQ(derived[0].subtitle, "Proyecto de Xcode");
    EXPECT_EQ(names(children(home.path("Other"))), (Names{hashed}));

    auto caches = children(home.path("Projects/Caches")); // any folder named Caches
    ASSERT_EQ(caches.size(), 1u);
    EXPECT_EQ(caches[0].name, "Safari");
    EXPECT_EQ(caches[0].subtitle, "Componente de macOS");
    EXPECT_EQ(names(children(home.path("Projects/Stuff"))), (Names{"com.apple.Safari"}));
}

// The sizes run against the order in which the files are made, so npm with 16384 has to move ahead
// of Homebrew with 8192 and Cargo with 4096. The empty pip folder is left out.
TEST(FolderScanners, PackageCachesMeasureTheFixedTable) {
    SKIP_UNLESS_OWN_PROCESS();
    FakeHome home;
    home.file("Library/Caches/Homebrew/bottle", 8192);
    home.file(".npm/_cacache/index", 16384);
    home.folder("Library/Caches/pip"); // exists but empty
    home.file(".cargo/registry/cache/crate", 4096);
    const auto items = CleanCatalog::packageCaches(home.root());
    EXPECT_EQ(names(items), (Names{"npm", "Homebrew", "Cargo"}));
    EXPECT_EQ(items[0].detail, "~/.npm/_cacache");
    EXPECT_EQ(items[0].id, home.path(".npm/_cacache"));
}

// The date of package.json decides where there is one, and the folder's own date only where there
// is none. So "old" is offered although its folder was touched just now, and "freshManifest" is
// not although its folder is old.
TEST(FolderScanners, StaleNodeModulesJudgesTheProject) {
    SKIP_UNLESS_OWN_PROCESS();
    FakeHome home;
    const auto now = Clock::now();
    // The scan below is given no age, so these 30 days have to match the scanner's own default;
    // the rows a second before the cutoff and exactly on it would show a difference.
    const auto cutoff = now - 30 * day;
    struct Project {
        std::string folder;
        std::optional<Clock::time_point> packageJson; // absent: no package.json
        Clock::time_point folderDate;
        bool offered;
    };
    const Project projects[] = {
        {"old", cutoff - 1s, now, true},
        {"atCutoff", cutoff, now, false}, // strictly earlier only
        {"freshManifest", now - day, cutoff - day, false},
        {"noManifestOld", std::nullopt, cutoff - day, true},
        {"noManifestNew", std::nullopt, now, false},
        {"d1/d2/d3/d4/d5/d6/d7/d8", cutoff - day, now, true},     // node_modules at level 9
        {"e1/e2/e3/e4/e5/e6/e7/e8/e9", cutoff - day, now, false}, // level 10
        {"Library/proj", cutoff - day, now, false},
        {".hidden/proj", cutoff - day, now, false},
        {"Tool.app/proj", cutoff - day, now, false},
    };
    Names expected;
    for (const auto& p : projects) {
        home.file(p.folder + "/node_modules/lib/index.js", 4096);
        // A node_modules nested in another must not become an item of its own; its bytes belong to
        // the outer one.
        home.file(p.folder + "/node_modules/lib/node_modules/inner/index.js", 4096);
        if (p.packageJson) setDates(home.file(p.folder + "/package.json", 4096), *p.packageJson);
        // The folder's date is set last, because creating files in it would move the date to the
        // present.
        setDates(home.path(p.folder), p.folderDate);
        if (p.offered) expected.push_back(home.path(p.folder + "/node_modules"));
    }
    // The project is old enough, so its node_modules can be missing from the result only for being
    // empty.
    home.folder("empty/node_modules");
    setDates(home.path("empty"), cutoff - day);
    home.link("linked", home.path("old")); // never walked into
    setDates(home.path("linked"), cutoff - day);

    auto items = CleanCatalog::staleNodeModules(home.root(), now);
    std::sort(expected.begin(), expected.end());
    // Both lists are sorted because this test is about which projects are found, not their order.
    auto found = ids(items);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);
    // The item carries the name and path of the project, not of its node_modules folder.
    const auto old = std::find_if(items.begin(), items.end(), [&](auto& i) { return i.name == "old"; });
    ASSERT_NE(old, items.end());
    EXPECT_EQ(old->detail, "~/old");
    // Two files of 4096 each, one of them in the nested node_modules.
    EXPECT_EQ(old->size, 8192);
}

// A file is offered only if both its modification and its last access lie strictly before the
// cutoff; a recent date on either side is enough to keep it out. Size has a lower limit that is
// itself allowed: 1 MiB passes and 4096 bytes less does not.
TEST(FolderScanners, LargeOldFilesJudgeAllocatedSizeAndBothDates) {
    SKIP_UNLESS_OWN_PROCESS();
    FakeHome home;
    const auto now = Clock::now();
    constexpr int64_t mib = 1 << 20;
    const auto cutoff = now - 180 * day;
    const auto longAgo = cutoff - 30 * day;
    struct File {
        std::string path;
        int64_t size;
        Clock::time_point modified, accessed;
        bool offered;
    };
    const File files[] = {
        {"Docs/old.bin", mib, longAgo, longAgo, true}, // exactly the minimum
        {"Docs/smaller.bin", mib - 4096, longAgo, longAgo, false},
        {"Docs/openedLastWeek.bin", 2 * mib, longAgo, now - 7 * day, false},
        {"Docs/modifiedLastWeek.bin", 2 * mib, now - 7 * day, longAgo, false},
        {"Docs/secondBefore.bin", 2 * mib, cutoff - 1s, cutoff - 1s, true},
        {"Docs/atCutoff.bin", 2 * mib, cutoff, cutoff, false},
        {"Tool.app/inside.bin", 2 * mib, longAgo, longAgo, false},
        {"Pics.photoslibrary/inside.bin", 2 * mib, longAgo, longAgo, false},
        {".hidden/inside.bin", 2 * mib, longAgo, longAgo, false},
        {"proj/node_modules/inside.bin", 2 * mib, longAgo, longAgo, false},
        {"Library/inside.bin", 2 * mib, longAgo, longAgo, false},
        {"Applications/inside.bin", 2 * mib, longAgo, longAgo, false},
        {"Upper.APP/inside.bin", 2 * mib, longAgo, longAgo, true}, // extensions compared as written
    };
    Names expected;
    for (const auto& f : files) {
        // The dates are set after the content is written, since writing would renew them.
        setDates(home.file(f.path, f.size), f.modified, f.accessed);
        if (f.offered) expected.push_back(home.path(f.path));
    }
    // A sparse file of large apparent size allocates nothing; a link to a big file is not a file.
    const std::string sparse = home.file("Docs/sparse.bin", 0);
    // Growing the file by truncate sets its length to 64 MiB without allocating blocks, so a
    // scanner that looked at the length would wrongly offer it. The old dates that follow leave
    // size as the deciding point.
    ASSERT_EQ(::truncate(sparse.c_str(), 64 * mib), 0);
    setDates(sparse, longAgo);
    setDates(home.link("Docs/link.bin", home.path("Docs/old.bin")), longAgo);

    auto items = CleanCatalog::largeOldFiles(mib, 180, home.root(), now);
    auto found = ids(items);
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    const auto old = std::find_if(items.begin(), items.end(), [](auto& i) { return i.name == "old.bin"; });
    ASSERT_NE(old, items.end());
    // The text ends with the month of last use; both dates of this file are the same, so the row
    // doesn't tell which one is shown.
    EXPECT_EQ(old->detail, "~/Docs · último uso " + CleanCatalog::monthYear(longAgo));
    EXPECT_EQ(old->size, mib);
}

// The time zone is fixed and then applied with tzset, so the month doesn't depend on the machine's
// settings.
TEST(FolderScanners, MonthAndYearInSpanish) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    const std::pair<int64_t, const char*> cases[] = {
        {1713182400, "abr 2024"}, // 2024-04-15 12:00 UTC
        {1705320000, "ene 2024"}, // 2024-01-15
        {1692100800, "ago 2023"}, // 2023-08-15
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(CleanCatalog::monthYear(Clock::time_point(std::chrono::seconds(seconds))), text);
}
