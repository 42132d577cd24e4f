/*
 * Fixes the catalogue of maintenance tasks and the way local snapshots are counted. The catalogue
 * test walks the tasks once, gathers identifiers and flags into lists and compares these as a
 * whole, so order matters. Counting is tried on plain text first and then through a fake tmutil.
 */
#include "Core/Performance/Maintenance.h"

#include "support/FakeTool.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

namespace {

TEST(Maintenance, TheEightEntriesInOrder) {
    const auto& all = MaintenanceCatalog::all();
    std::vector<std::string> ids, admin, caution;
    for (const auto& task : all) {
        ids.push_back(task.id);
        if (task.needsAdmin) admin.push_back(task.id);
        if (task.caution) caution.push_back(task.id);
        // Every command of the text names its tool by absolute path.
        for (size_t at = 0; at != std::string::npos;) {
            // Looks at the first character of one command in each pass. For "/a x; /b y" that is
            // position 0 and then 6, two past the separator found at 4.
            EXPECT_EQ(task.command[at], '/') << task.id;
            at = task.command.find("; ", at);
            // npos must stay as it is: adding 2 would wrap round to 1 and the loop would miss its
            // end.
            if (at != std::string::npos) at += 2;
        }
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"snapshots", "purge", "dns", "launchservices", "spotlight",
                                             "fonts", "verify", "dock"}));
    EXPECT_EQ(admin, (std::vector<std::string>{"snapshots", "purge", "dns", "spotlight"}));
    EXPECT_EQ(caution, (std::vector<std::string>{"spotlight", "fonts"}));
    // Index 3 is launchservices because of the order just compared.
    EXPECT_EQ(all[3].command, std::string(MaintenanceCatalog::lsregister) +
                                  " -kill -r -domain local -domain system -domain user");
    EXPECT_EQ(all[3].title, "Reconstruir «Abrir con»");
    EXPECT_EQ(all[4].caution, "Spotlight tardará un rato en volver a indexar todo.");
}

TEST(Maintenance, SnapshotCountParser) {
    // A heading, blank lines and "other.snapshot" do not count; the prefix counts even without a
    // dot after it.
    const std::pair<std::string, int> cases[] = {
        {"Snapshots for disk /:\ncom.apple.TimeMachine.2024-01-01-010101.local\n"
         "com.apple.TimeMachine.2024-01-02-010101.local\n",
         2},
        {"", 0},
        {"Snapshots for disk /:\n", 0},
        {"com.apple.TimeMachine.x", 1}, // no final line feed
        {"\n\nother.snapshot\ncom.apple.TimeMachineX\n\n", 1},
        {std::string(100000, '\n') + "com.apple.TimeMachine", 1},
    };
    for (const auto& [text, count] : cases)
        EXPECT_EQ(MaintenanceCatalog::countSnapshots(text), count) << text.substr(0, 60);
}

TEST(Maintenance, SnapshotCountThroughTmutil) {
    TempTree tree;
    const FakeTool tmutil(tree.path("bin"), "tmutil", "com.apple.TimeMachine.a\ncom.apple.TimeMachine.b\n",
                          1);
    EXPECT_EQ(MaintenanceCatalog::localSnapshotCount(tmutil.path()), 2); // the status is not looked at
    EXPECT_EQ(tmutil.calls(), (std::vector<std::vector<std::string>>{{"listlocalsnapshots", "/"}}));
    // A tool that cannot be started gives zero, not an error.
    EXPECT_EQ(MaintenanceCatalog::localSnapshotCount(tree.path("missing")), 0);
}

} // namespace
