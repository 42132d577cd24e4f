// A home folder behind a symbolic link keeps every protection (its own process: the guard reads HOME once).
#include "Core/Safety.h"

#include "support/TempTree.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Each protected folder is asked for through the link and by its real path, and both spellings
// must get the same answer.
TEST(Safety, HomeBehindALink) {
    TempTree tree;
    tree.folder("real/Documents");
    tree.folder("real/Library/Caches/x");
    tree.folder("real/Library/Mail/V10");
    // HOME receives this link rather than the real folder, and it has to be set before the first
    // check below.
    const std::string link = tree.link("link", tree.path("real"));
    ::setenv("HOME", link.c_str(), 1);

    const std::pair<std::string, const char*> cases[] = {
        {link, "Carpeta del sistema"},
        {tree.path("real"), "Carpeta del sistema"},
        {link + "/Documents", "Carpeta del sistema"},
        {tree.path("real/Documents"), "Carpeta del sistema"},
        {link + "/Library/Caches", "Carpeta del sistema"},
        {link + "/Library/Mail/V10", "Zona protegida"},
        {link + "/Library/Caches/x", ""},
    };
    for (const auto& [location, reason] : cases) {
        const auto verdict = Safety::check(location);
        // An allowed verdict is compared as empty text, so one table covers both outcomes.
        EXPECT_EQ(verdict.allowed() ? "" : verdict.reason, reason) << location;
    }
}

} // namespace
