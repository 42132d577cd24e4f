#include "Core/Privacy.h"

#include "support/ProcessHome.h"

#include <gtest/gtest.h>

namespace {

TEST(Privacy, GatedFoldersWithoutFullDiskAccess) {
    const std::string home = processHome().root();
    Privacy::setCachedForTesting(false);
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

TEST(Privacy, FirstReadProbesAndRefreshProbesAgain) {
    const TempTree& home = processHome();
    EXPECT_FALSE(Privacy::hasFullDiskAccess());
    home.folder("Library/Safari");
    EXPECT_FALSE(Privacy::hasFullDiskAccess()) << "cached until refreshed";
    EXPECT_TRUE(Privacy::refresh());
    EXPECT_TRUE(Privacy::hasFullDiskAccess());
}

} // namespace
