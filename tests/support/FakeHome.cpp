/*
 * Turns a temporary tree into the process's home folder, with the Library folders cleanup looks
 * in, and sets file dates for tests. The constructor sets HOME before it asks Home::url(), and
 * reports a test failure if an earlier read has already fixed another folder.
 */
#include "support/FakeHome.h"

#include "Core/Format.h"
#include "Core/Privacy.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>

FakeHome::FakeHome() {
    ::setenv("HOME", tree_.root().c_str(), 1);
    if (Home::url() != tree_.root())
        ADD_FAILURE() << "the home folder was read before the fake home was made";
    Privacy::setCachedForTesting(true);
    for (const char* folder : {"Library/Caches", "Library/Logs", "Library/Containers",
                               "Library/Application Support", "Library/HTTPStorages", "Library/WebKit",
                               "Library/Saved Application State", "Downloads", ".Trash", "Applications"})
        tree_.folder(folder);
}

CleanCatalog::CatalogRoots FakeHome::roots() const {
    // Only names paths. The constructor does not make "tmp-shared", "System-Applications" or
    // "bin/xcrun", so a test that needs them creates them.
    CleanCatalog::CatalogRoots r;
    r.home = root();
    r.temporary = std::nullopt;
    r.sharedTemporary = path("tmp-shared");
    r.xcrun = path("bin/xcrun");
    r.toolFolders = {};
    r.applicationRoots = {path("Applications")};
    r.systemApplicationRoots = {path("System-Applications")};
    return r;
}

namespace {
timespec toTimespec(std::chrono::system_clock::time_point t) {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    timespec ts{};
    ts.tv_sec = ns / 1'000'000'000;
    ts.tv_nsec = ns % 1'000'000'000;
    // Division truncates toward zero, but tv_nsec must lie in 0 to 999,999,999. Half a second
    // before the epoch gives 0 s and -500,000,000 ns, which becomes -1 s and 500,000,000 ns.
    if (ts.tv_nsec < 0) {
        ts.tv_nsec += 1'000'000'000;
        ts.tv_sec -= 1;
    }
    return ts;
}
} // namespace

void setDates(const std::string& path, std::chrono::system_clock::time_point modified,
              std::chrono::system_clock::time_point accessed) {
    // utimensat takes the access time first, the reverse of this function's parameters.
    const timespec times[2] = {toTimespec(accessed), toTimespec(modified)};
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        ADD_FAILURE() << "cannot set the dates of " << path;
}

void setDates(const std::string& path, std::chrono::system_clock::time_point both) {
    setDates(path, both, both);
}
