/*
 * Checks how BackgroundItems turns the text of "sfltool dumpbtm" into a list of applications and
 * how it resets the system's own list. Parsing runs on plain strings with a fixed user id and home
 * folder, so those tests don't depend on who runs them. Loading and resetting run fake tools from
 * a temporary folder, which record their arguments and exit with a chosen status.
 */
#include "Core/Background/BackgroundItems.h"

#include "support/FakeTool.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <ctime>
#include <unistd.h>

using Args = std::vector<std::string>;
using Clock = std::chrono::system_clock;

namespace {

// tm_year counts from 1900 and tm_mon from 0, so March 2024 goes in as 124 and 2. timegm reads the
// fields as UTC, which keeps the results the same in any time zone.
Clock::time_point utc(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return Clock::from_time_t(timegm(&t));
}

// The tool's layout: a section per user, numbered entries, indented key-value lines.
const char* dump = R"(========================
 Records for UID -2 : FFFFEEEE-DDDD-CCCC-BBBB-AAAAFFFFFFFE
========================

 ServiceManagement migrated: false

 Items:

 #1:
                 UUID: other-user
                 Name: Other
                 Type: app (0x2)
                  URL: /Applications/Other.app

========================
 Records for UID 501 : 12345678-AAAA-BBBB-CCCC-1234567890AB
========================
 Name: Stray before the first heading

 #1:
                 UUID: U1
                 Name: Acme
       Developer Name: Acme: Inc.
                 Type: app (0x2)
          Disposition: [enabled, allowed, visible, notified] (0xb)
                  URL: /Applications/Acme.app
    Bundle Identifier: com.acme
             Last Use: 2024-03-05 10:20:30+01:00
 #2:
	UUID: U2
	Name: (null)
	Developer Name: (null)
	Type: app (0x2)
	Disposition: [disabled, visible] allowed (0x2)
	URL: /Users/501/Applications/Tool.app
 #3:
                 UUID: U1
                 Name: Second with the same UUID
                 Type: app (0x2)
                  URL: /Applications/Second.app
 #4:
                 UUID: U4
                 Type: agent (0x8)
                  URL: /Library/LaunchAgents/x.plist
 #5:
                 UUID: U5
                 Type: app (0x2)
                  URL: file:///Applications/Scheme.app/
 #6:
                 UUID: U6
                  URL: /Applications/NoType.app
 #7:
                 UUID: U7
                 Name:   
                 Type: app (0x2)
          Disposition: [disallowed] (0x0)
                  URL: /Users/501Applications/x.y.app
             Last Use: yesterday
              #weird: a line, not a heading
 #8 not a heading
                 UUID: U8
                 Type: app (0x2)
                  URL: /System/Applications/Sys.app
========================
 Records for UID 5011 : 00000000-0000-0000-0000-000000000000
========================
 #1:
                 UUID: U9
                 Type: app (0x2)
                  URL: /Applications/Elsewhere.app
)";

// Each entry under 501 tests a rule. #3 repeats the UUID of #1 and loses to it, #4 is an agent,
// the URL of #5 starts with a scheme instead of a slash, and #6 has no type, so these four are
// dropped. The stray Name before #1 has no UUID and yields nothing.
TEST(BackgroundItems, DumpParserKeepsTheUsersApplicationEntries) {
    const auto apps = BackgroundItems::parse(dump, 501, "/home/me");
    std::vector<std::string> ids;
    for (const auto& app : apps)
        ids.push_back(app.id);
    // Sorted by name: Acme, Tool (from its URL), x.y (from its URL); U7 stays open until the 5011 section
    // line and counts under 501; U8's fields run on from U7's (no real heading between them), so U8 replaced
    // U7's.
    ASSERT_EQ(ids, (std::vector<std::string>{"U1", "U8", "U2"}));

    // A line is split at its first colon and space, so the developer name keeps the colon of its
    // own. 10:20:30 at +01:00 is 09:20:30 in UTC.
    EXPECT_EQ(apps[0], (BackgroundApp{"U1", "Acme", "Acme: Inc.", "/Applications/Acme.app", "com.acme", true,
                                      utc(2024, 3, 5, 9, 20, 30)}));
    // The literal (null) counts as no value: the developer name is absent and the name comes from
    // the last part of the URL, without .app. /Users/501/ becomes the home folder passed to parse.
    EXPECT_EQ(apps[2], (BackgroundApp{"U2", "Tool", std::nullopt, "/home/me/Applications/Tool.app",
                                      std::nullopt, true, std::nullopt}));
    // U8 holds the fields gathered since heading #7 (the later value wins for each key).
    EXPECT_EQ(apps[1].name, "Sys");
    EXPECT_EQ(apps[1].url, "/System/Applications/Sys.app");
    EXPECT_TRUE(apps[1].isSystem());
    EXPECT_FALSE(apps[1].isAllowed); // "[disallowed" is not "[allowed"
    EXPECT_EQ(apps[1].lastUse, std::nullopt);
}

TEST(BackgroundItems, DumpParserEdges) {
    using Ids = std::vector<std::string>;
    const std::string entry = " #1:\n UUID: A\n Type: app (0x2)\n URL: /A.app\n";
    // The user id must match as a whole with a space after it, so neither 50 nor 5011 passes for
    // 501. An entry still open at the end of the text is kept. Values are taken as they stand: the
    // carriage return of a CRLF line stays in the id, and shell characters come through unchanged.
    const std::pair<std::string, Ids> cases[] = {
        {"", {}},
        {"\n\n\n", {}},
        {"Records for UID 501 : x\n" + entry, {"A"}},
        {"Records for UID 501\n" + entry, {}},      // no space after the id
        {"Records for UID 5011 : x\n" + entry, {}}, // another user
        {"Records for UID 50 : x\n" + entry, {}},
        {entry, {}}, // outside any section
        {"Records for UID 501 : x\n UUID: A\n Type: app (0x2)\n URL: /A.app",
         {"A"}}, // no heading, no final LF
        {"Records for UID 501 : x\n #1:\n UUID: A\n Type: app\n URL: /A.app\n",
         {}}, // "app" without the space
        {"Records for UID 501 : x\n #1:\n UUID: A\n Type: app (0x2)\n URL: A.app\n", {}},
        {"Records for UID 501 : x\n #1:\nUUID:A\nType: app (0x2)\nURL: /A.app\n", {}}, // "UUID:A" has no ": "
        {"Records for UID 501 : x\n #1:\n UUID: \n Type: app (0x2)\n URL: /A.app\n", {}},
        {"Records for UID 501 : x\r\n #1:\r\n UUID: A\r\n Type: app (0x2)\r\n URL: /A.app\r\n", {"A\r"}},
        {"\x01\x02: \xff\xfe\nRecords for UID 501 : \"; rm\n #1:\n UUID: $(x)\n Type: app ;\n URL: /`id`\n",
         {"$(x)"}},
    };
    for (const auto& [text, expected] : cases) {
        Ids ids;
        for (const auto& app : BackgroundItems::parse(text, 501, "/home/me"))
            ids.push_back(app.id);
        EXPECT_EQ(ids, expected) << text;
    }
    // 100,000 entries: one record each.
    std::string big = "Records for UID 501 : x\n";
    // The URLs are all the same and only the UUIDs differ, so the full count also shows that
    // duplicates are judged by UUID, not by path.
    for (int i = 0; i < 100000; ++i)
        big += " #" + std::to_string(i) + ":\n UUID: " + std::to_string(i) +
               "\n Type: app (0x2)\n URL: /a.app\n";
    EXPECT_EQ(BackgroundItems::parse(big, 501, "/h").size(), 100000u);
}

TEST(BackgroundItems, DatesAndTheHomeRewrite) {
    // The offset is taken off the local time: 01:20:30 at -08:00 gives 09:20:30 UTC. A date
    // without a zone, with text after it or with month 13 gives no value.
    const std::pair<std::string, std::optional<Clock::time_point>> dates[] = {
        {"2024-03-05 10:20:30+01:00", utc(2024, 3, 5, 9, 20, 30)},
        {"2024-03-05 09:20:30Z", utc(2024, 3, 5, 9, 20, 30)},
        {"2024-03-05 01:20:30-08:00", utc(2024, 3, 5, 9, 20, 30)},
        {"2024-03-05 10:20:30", std::nullopt},
        {"2024-03-05 10:20:30+01:00 and more", std::nullopt},
        {"2024-13-05 10:20:30Z", std::nullopt},
        {"(null)", std::nullopt},
        {"", std::nullopt},
        {std::string(100000, '9'), std::nullopt},
    };
    for (const auto& [text, date] : dates)
        EXPECT_EQ(BackgroundItems::parseDate(text), date) << text.substr(0, 40);

    // Only /Users/501/ with its closing slash is replaced. The slash keeps user 5011 apart, and it
    // is why the bare /Users/501 stays as it is.
    const std::pair<std::string, std::string> paths[] = {
        {"/Users/501/Applications/A.app", "/home/me/Applications/A.app"},
        {"/Users/501/", "/home/me/"},
        {"/Users/501", "/Users/501"},
        {"/Users/5011/A.app", "/Users/5011/A.app"},
        {"/Applications/A.app", "/Applications/A.app"},
    };
    for (const auto& [path, fixed] : paths)
        EXPECT_EQ(BackgroundItems::homeFix(path, 501, "/home/me"), fixed) << path;
}

TEST(BackgroundItems, LoadAndResetThroughTheTool) {
    TempTree tree;
    // load takes no user id, so the dump has to name the user running the test or no entry would
    // match.
    const std::string me = std::to_string(::getuid());
    const std::string existing = tree.folder("Here.app");
    const FakeTool sfltool(tree.path("bin"), "sfltool",
                           "Records for UID " + me + " : x\n #1:\n UUID: A\n Type: app (0x2)\n URL: " +
                               existing + "\n #2:\n UUID: B\n Type: app (0x2)\n URL: /nowhere/Gone.app\n",
                           1); // a failing status still has its output read
    const auto apps = BackgroundItems::load(sfltool.path());
    ASSERT_EQ(apps.size(), 2u);
    EXPECT_EQ(apps[0].name, "Gone");
    EXPECT_TRUE(apps[0].isOrphan());
    EXPECT_FALSE(apps[1].isOrphan());
    EXPECT_EQ(sfltool.calls(), (std::vector<Args>{{"dumpbtm"}}));
    EXPECT_TRUE(BackgroundItems::load(tree.path("missing")).empty());

    const FakeTool elevator(tree.path("bin"), "pkexec");
    const FakeTool clears(tree.path("ok"), "sfltool");
    EXPECT_TRUE(BackgroundItems::reset(clears.path(), elevator.path()));
    EXPECT_EQ(clears.calls(), (std::vector<Args>{{"resetbtm"}}));
    EXPECT_TRUE(elevator.calls().empty()) << "no prompt when the plain attempt worked";

    // This sfltool exits with 1, so the plain attempt fails and the reset goes through the
    // elevator. The elevated command names /usr/bin/sfltool outright; the path handed to reset
    // does not reach it.
    EXPECT_TRUE(BackgroundItems::reset(sfltool.path(), elevator.path()));
    EXPECT_EQ(elevator.calls(), (std::vector<Args>{{"/bin/sh", "-c", "/usr/bin/sfltool resetbtm"}}));
    // pkexec returns 126 when the user dismisses the password dialog, and reset must then report
    // failure.
    const FakeTool cancelled(tree.path("no"), "pkexec", "", 126);
    EXPECT_FALSE(BackgroundItems::reset(sfltool.path(), cancelled.path()));
}

} // namespace
