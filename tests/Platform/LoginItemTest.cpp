/*
 * Exercises the autostart entry that starts a program at login, on real files in a temporary tree
 * whose path is passed in explicitly. One test takes an entry through registering, querying and
 * unregistering; the others give isEnabled hand-written entries, put a link at the entry's path or
 * block the path. Each test builds its own tree, so nothing carries over between them.
 */
#include "Platform/LoginItem.h"

#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

namespace {

std::vector<std::string> names(const std::string& folder) {
    std::vector<std::string> out;
    // A folder that can't be opened gives an empty list, so the comparison with the expected names
    // fails instead of crashing.
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* item = ::readdir(dir))
            if (std::string(item->d_name) != "." && std::string(item->d_name) != "..")
                out.emplace_back(item->d_name);
        ::closedir(dir);
    }
    return out;
}

TEST(LoginItem, RegistersAndUnregistersTheAutostartEntry) {
    TempTree tree;
    const std::string file = tree.path("config/autostart/quon.desktop");
    // Quotes, dollar signs, backticks, percent signs, backslashes and tabs need escaping in an
    // Exec line; each path must come back unchanged when the entry is read.
    for (const std::string program : {"/opt/quon/quon", "/home/a b/Quon \"beta\"/quon",
                                      "/x/$HOME/`id`/50%/back\\slash", "/x/tab\there"}) {
        EXPECT_FALSE(LoginItem::isEnabled(file, program));
        EXPECT_EQ(LoginItem::registerItem(file, program), (LoginItem::Outcome{true, {}})) << program;
        EXPECT_TRUE(LoginItem::isEnabled(file, program)) << TempTree::read(file);
        // The whole path has to match: a program whose name merely begins with the registered one
        // isn't enabled.
        EXPECT_FALSE(LoginItem::isEnabled(file, program + "x"));
        // A temporary file left beside the entry by the write would show up here.
        EXPECT_EQ(names(tree.path("config/autostart")), std::vector<std::string>{"quon.desktop"});
        EXPECT_EQ(LoginItem::unregisterItem(file), (LoginItem::Outcome{true, {}}));
        EXPECT_FALSE(TempTree::exists(file));
    }
    // The loop has already removed the entry, so removing an absent one counts as success.
    EXPECT_EQ(LoginItem::unregisterItem(file), (LoginItem::Outcome{true, {}}));
    EXPECT_FALSE(LoginItem::ownProgram().empty());
}

TEST(LoginItem, OnlyAnEntryThatStartsThisProgramAndShowsCounts) {
    TempTree tree;
    const std::string file = tree.path("quon.desktop");
    // Spaces around the equals sign, a carriage return and extra arguments don't matter. The last
    // text has a valid group behind 100,000 filler characters and still counts as not enabled.
    const std::pair<std::string, bool> cases[] = {
        {"[Desktop Entry]\nExec=/opt/quon/quon\n", true},
        {"[Desktop Entry]\nExec = /opt/quon/quon --hidden\r\nName=Quon\n", true},
        {"[Desktop Entry]\nExec=/opt/quon/quon\nHidden=true\n", false},
        {"[Desktop Entry]\nExec=/opt/other/quon\n", false},
        {"[Other]\nExec=/opt/quon/quon\n", false},
        {"[Desktop Entry]\nName=Quon\n", false},
        {std::string(100000, '#') + "\n[Desktop Entry]\nExec=/opt/quon/quon\n", false},
    };
    for (const auto& [text, enabled] : cases) {
        tree.write("quon.desktop", text);
        EXPECT_EQ(LoginItem::isEnabled(file, "/opt/quon/quon"), enabled) << text.substr(0, 60);
    }
    EXPECT_FALSE(LoginItem::isEnabled(tree.path("missing.desktop"), "/opt/quon/quon"));
}

TEST(LoginItem, ReplacesALinkInsteadOfWritingThroughIt) {
    TempTree tree;
    const std::string outside = tree.write("outside/precious", "keep");
    const std::string file = tree.link("autostart/quon.desktop", outside);
    EXPECT_TRUE(LoginItem::registerItem(file, "/opt/quon/quon").ok);
    EXPECT_EQ(TempTree::read(outside), "keep");
    EXPECT_TRUE(LoginItem::isEnabled(file, "/opt/quon/quon"));
    EXPECT_TRUE(LoginItem::unregisterItem(file).ok);
    EXPECT_EQ(TempTree::read(outside), "keep");
}

TEST(LoginItem, AFailureSaysWhy) {
    TempTree tree;
    tree.write("config", "a file where the folder should be");
    const auto outcome =
        LoginItem::registerItem(tree.path("config/autostart/quon.desktop"), "/opt/quon/quon");
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.error.find("config"), std::string::npos) << outcome.error;
    // A folder that isn't empty can't be removed like a file, so unregistering has to report
    // failure.
    tree.folder("busy/quon.desktop/inside");
    EXPECT_FALSE(LoginItem::unregisterItem(tree.path("busy/quon.desktop")).ok);
}

} // namespace
