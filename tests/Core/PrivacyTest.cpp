/*
 * Checks which paths count as gated and how that hangs on one cached flag for full disk access.
 * The flag is shared by the whole process, so tests set it, directly or through refresh, before
 * they ask isGated. The test that needs its very first value runs in a process of its own.
 */
#include "Core/Privacy.h"
#include "Core/Cleanup.h"
#include "Core/DiskScanner.h"

#include "support/ProcessHome.h"

#include <gtest/gtest.h>

namespace {

TEST(Privacy, GatedFoldersWithoutFullDiskAccess) {
    const std::string home = processHome().root();
    Privacy::setCachedForTesting(false);
    // Names are matched as whole components: "Desktop/a/b" is gated with its parent, "Documentsx"
    // is not. A photo library is gated wherever it lies, while Pictures itself is open.
    const std::pair<std::string, bool> cases[] = {
        {home + "/Desktop", true},
        {home + "/Desktop/a/b", true},
        {home + "/Documentsx", false},
        {home + "/Pictures", false},
        {home + "/Pictures/Fotos.photoslibrary", true},
        {"/elsewhere/Fotos.photoslibrary/x", true},
        {home + "/Library/Safari", true},
        {home + "/Library/Caches", false},
        {home + "/Library/Application Support/com.apple.TCC/TCC.db", true},
        {home + "/Library/Metadata/CoreSpotlight/x", true},
        {home + "/Library/Metadata", false},
        {home + "/.Trash", true},
        {home + "/Library/Containers/x", true},
    };
    for (const auto& [path, gated] : cases)
        EXPECT_EQ(Privacy::isGated(path), gated) << path;

    Privacy::setCachedForTesting(true);
    for (const auto& [path, gated] : cases)
        EXPECT_FALSE(Privacy::isGated(path)) << path;
}

TEST(Privacy, RefreshAsksAgainAndTheFlagHoldsUntilThen) {
    const std::string desktop = processHome().path("Desktop");
    // The function passed in supplies the answer, which refresh stores for later reads and also
    // returns.
    Privacy::refresh([] { return false; });
    EXPECT_FALSE(Privacy::hasFullDiskAccess());
    EXPECT_TRUE(Privacy::isGated(desktop));
    EXPECT_TRUE(Privacy::refresh([] { return true; }));
    EXPECT_TRUE(Privacy::hasFullDiskAccess());
    EXPECT_FALSE(Privacy::isGated(desktop));
}

TEST(Privacy, LinuxGuardsNothingSoTheWholeHomeIsCleanedAndMapped) {
    // The first read of the flag, in a home with neither a privacy database nor a Safari folder.
    SKIP_UNLESS_OWN_PROCESS();
    const TempTree& home = processHome();
    constexpr int64_t MiB = 1024 * 1024;
    for (const char* file : {"Desktop/d", "Documents/d", "Downloads/setup.dmg", "Music/m", ".Trash/t"})
        home.file(file, 5 * MiB);
    // Has to come before any call that sets the flag, or it would no longer be the first read.
    EXPECT_TRUE(Privacy::hasFullDiskAccess());

    auto root = DiskScanner::scan(home.root(), std::make_shared<ScanProgress>());
    // Five files of 5 MiB each: the sum comes out only if none of their folders is skipped.
    EXPECT_EQ(root->size, 25 * MiB);
    CleanCatalog::CatalogRoots roots;
    roots.home = home.root();
    for (const auto& category : CleanCatalog::make(roots)) {
        if (category.id == "trash" || category.id == "installers" || category.id == "olddownloads") {
            EXPECT_EQ(category.scan().size(), category.id == "olddownloads" ? 0u : 1u) << category.id;
        }
    }
    EXPECT_TRUE(Privacy::refresh());
}

} // namespace
