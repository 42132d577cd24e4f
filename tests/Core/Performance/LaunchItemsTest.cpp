/*
 * Exercises reading, switching and removing launchd property lists in temporary folders, with fake
 * tools in place of launchctl and the password prompt. Load, switch and remove calls take a
 * Locations value that names the folders and both tools, so each test decides what answers. The
 * parser tests work on plain text; the load test then joins those answers with files from three
 * folders. The switch and remove tests compare the recorded argument lists: user and agent items
 * go straight to launchctl, daemons go through the elevator as one shell text.
 */
#include "Core/Performance/LaunchItems.h"

#include "support/AppBundle.h"
#include "support/FakeTool.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <unistd.h>

using Args = std::vector<std::string>;
using Scope = LaunchItem::Scope;

namespace {

// The gui domain carries the numeric user, so expected commands are built from whoever runs the
// tests: for user 1000 the target is gui/1000/com.acme.helper.
const std::string uid = std::to_string(::getuid());

// A launch property list in XML; `body` is the inside of the root dictionary.
std::string launchPlist(const std::string& body) {
    // The body goes in without XML escaping, so callers must pass well-formed elements. An empty
    // body still gives a valid list, with no keys.
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" + body + "</dict></plist>";
}
std::string key(const std::string& k, const std::string& value) {
    return "<key>" + k + "</key><string>" + value + "</string>";
}

// A launchctl stand-in answering print-disabled per domain and list.
FakeTool fakeLaunchctl(const TempTree& tree, const std::string& gui, const std::string& system,
                       const std::string& list, int status = 0) {
    // The script matches the first two arguments joined by a blank, so a bare "list" arrives as
    // "list " and its pattern needs that trailing blank. The answers go through shellQuote and
    // printf %s, which keeps their quotes, tabs and line feeds as they are. A matching call exits
    // with 0 inside its branch and so never reaches the status given to FakeTool.
    const std::string body = "case \"$1 $2\" in\n"
                             "'print-disabled gui/" +
                             uid + "') printf %s " + shellQuote(gui) +
                             "; exit 0;;\n"
                             "'print-disabled system') printf %s " +
                             shellQuote(system) +
                             "; exit 0;;\n"
                             "'list ') printf %s " +
                             shellQuote(list) +
                             "; exit 0;;\n"
                             "esac";
    return FakeTool(tree.path("bin"), "launchctl", "", status, body);
}

// The registry is set to an empty list, so the names expected in these tests come from the
// property lists alone and not from applications on the machine. The elevator is a plain path,
// which lets a test name a tool that does not exist.
LaunchItems::Locations locations(const TempTree& tree, const FakeTool& launchctl,
                                 const std::string& elevator) {
    LaunchItems::Locations where;
    where.userFolder = tree.path("home/Library/LaunchAgents");
    where.agentFolder = tree.path("Library/LaunchAgents");
    where.daemonFolder = tree.path("Library/LaunchDaemons");
    where.launchctl = launchctl.path();
    where.elevator = elevator;
    where.registry = std::vector<Naming::InstalledBundle>{};
    return where;
}

TEST(LaunchItems, PrintDisabledParser) {
    using Map = std::map<std::string, bool>;
    // The maps tell whether a label is disabled. The words "disabled" and "true" count wherever
    // they stand in the line, label included, so "com.true.x" => enabled maps to true. A line is
    // cut at its quotes and needs something before the first one: with a leading tab the pieces
    // are tab, label and rest, while "com.start" at the very beginning leaves two and is passed
    // over.
    const std::pair<std::string, Map> cases[] = {
        {"disabled services = {\n\t\"com.a\" => disabled\n\t\"com.b\" => enabled\n\t\"com.c\" => true\n"
         "\t\"com.d\" => false\n}\n",
         {{"com.a", true}, {"com.b", false}, {"com.c", true}, {"com.d", false}}},
        {"", {}},
        {"\n\n\n", {}},
        {"\"com.start\" => disabled\n", {}}, // two pieces only
        {"\t\"com.true.x\" => enabled\n\t\"disabled\" => false\n",
         {{"com.true.x", true}, {"disabled", true}}},
        {"\t\"com.a\" => disabled\n\t\"com.a\" => enabled\n", {{"com.a", false}}}, // a later line wins
        {"\"\"\"\"\"\n{\n}\n", {}},
        {"\t\"a b; rm x\" => \"\" enabled\n", {{"a b; rm x", false}}}, // kept; the label check stops it later
        {"\t\"com.cr\" => enabled\r\n", {{"com.cr", false}}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(LaunchItems::parseDisabled(text), expected) << text;
}

TEST(LaunchItems, ListParser) {
    using Set = std::set<std::string>;
    // The first line is dropped whatever it holds, and the last field that is not empty is taken
    // as the label. So "-\t0\tcom.c\t\t" still gives com.c, a line of tabs gives nothing, and
    // "plain", with no tab at all, is its own label.
    const std::pair<std::string, Set> cases[] = {
        {"PID\tStatus\tLabel\n-\t0\tcom.a\n312\t-9\tcom.b\n", {"com.a", "com.b"}},
        {"PID\tStatus\tLabel\n", {}},
        {"", {}},
        {"-\t0\tcom.only-line", {}}, // the one line is the header
        {"h\n\n\t\t\n-\t0\tcom.c\t\t\nplain\n", {"com.c", "plain"}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(LaunchItems::parseLoaded(text), expected) << text;
}

// setEnabled gives up on a label that fails here, and remove then leaves out the stop. Single dots
// pass but two in a row do not, and "ü" shows that letters outside ASCII are refused too.
TEST(LaunchItems, LabelShapeBeforeAnyCommand) {
    for (const char* good : {"com.acme.helper", "a", "A-b_c.9"})
        EXPECT_TRUE(LaunchItems::isValidLabel(good)) << good;
    for (const char* bad : {"", "a/b", "..", "a..b", "a b", "a'b", "a\"b", "a\nb", "ü", "a;b", "$x"})
        EXPECT_FALSE(LaunchItems::isValidLabel(bad)) << bad;
}

TEST(LaunchItems, LoadReadsTheThreeFoldersWithTheServiceManagersState) {
    // Each file below stands for one edge case. Results are looked up by file name later, so
    // neither the sort order nor a shared label can mix them up.
    TempTree tree;
    const std::string user = "home/Library/LaunchAgents/", agent = "Library/LaunchAgents/",
                      daemon = "Library/LaunchDaemons/";
    tree.write(user + "helper.plist",
               launchPlist(key("Label", "com.acme.helper") +
                           key("Program", "/Gone/Acme.app/Contents/MacOS/helper.app/x")));
    // Without a Label the file name minus its extension serves, here "nolabel". Without a Program
    // the first argument is taken, and "-y" is ignored.
    tree.write(user + "nolabel.plist",
               launchPlist("<key>ProgramArguments</key><array><string>/usr/bin/x</string>"
                           "<string>-y</string></array>"));
    tree.write(user + "emptyargs.plist",
               launchPlist(key("Label", "com.e") + "<key>ProgramArguments</key><array/>"));
    // One element that is not a string spoils the whole array: the program stays empty and "x" is
    // not picked up in its place.
    tree.write(
        user + "mixedargs.plist",
        launchPlist(key("Label", "com.m") +
                    "<key>ProgramArguments</key><array><integer>1</integer><string>x</string></array>"));
    // This file and the next contradict the gui answer given below, one in each direction:
    // disabled here but enabled there, then the reverse.
    tree.write(user + "filedisabled.plist",
               launchPlist(key("Label", "com.f") + "<key>Disabled</key><true/>"));
    tree.write(user + "recorddisabled.plist",
               launchPlist(key("Label", "com.r") + "<key>Disabled</key><false/>"));
    // A Label of the wrong type is treated like a missing one, so the file name is used again.
    tree.write(user + "labelnumber.plist", launchPlist("<key>Label</key><integer>3</integer>"));
    // Nothing stands before the extension, so the fallback label is empty. The item is still
    // listed, but setEnabled refuses such a label.
    tree.write(user + ".plist", launchPlist(""));
    tree.write(user + "binary.plist",
               plistBytes({{"Label", "com.bin"}, {"Program", "/opt/bin/tool"}}, PlistFormat::binary));
    for (const char* ignored : {"x.plist.bak", "Upper.PLIST", "noext"})
        tree.write(user + ignored, launchPlist(key("Label", "com.ignored")));
    // This one parses, but its root is an array and not a dictionary, so it yields no item.
    tree.write(user + "array.plist", "<plist><array><string>a</string></array></plist>");
    tree.write(user + "garbage.plist", "not a plist at all");
    // Opening a pipe for reading blocks until a writer comes. If load opened it like a regular
    // file, the test would hang here instead of failing.
    tree.fifo(user + "fifo.plist");
    // Shares its label with helper.plist. Both must appear as separate items and both count as
    // loaded, because the list from launchctl names labels and not files.
    tree.write(agent + "same.plist", launchPlist(key("Label", "com.acme.helper")));
    tree.write(daemon + "d.plist", launchPlist(key("Label", "com.d") + "<key>Disabled</key><false/>"));

    // com.d is disabled in the system answer alone, so asking the gui domain about a daemon would
    // leave it enabled and fail the check below.
    const FakeTool launchctl =
        fakeLaunchctl(tree, "\t\"com.f\" => enabled\n\t\"com.r\" => disabled\n", "\t\"com.d\" => disabled\n",
                      "PID\tStatus\tLabel\n-\t0\tcom.acme.helper\n");
    auto where = locations(tree, launchctl, tree.path("bin/none"));
    const auto items = LaunchItems::load(where);

    std::map<std::string, std::vector<LaunchItem>> byFile;
    for (const auto& item : items)
        byFile[Path::lastComponent(item.url)].push_back(item);
    // Nine items come from the user folder, one from the agents and one from the daemons. The size
    // and the ignored names are checked before the lookups because operator[] adds an empty entry
    // for an unknown file, which would change both; at(0) then throws on that empty entry.
    EXPECT_EQ(byFile.size(), 11u);
    for (const char* ignored : {"x.plist.bak", "Upper.PLIST", "array.plist", "garbage.plist", "fifo.plist"})
        EXPECT_EQ(byFile.count(ignored), 0u) << ignored;

    const LaunchItem& helper = byFile["helper.plist"].at(0);
    EXPECT_EQ(helper.label, "com.acme.helper");
    EXPECT_EQ(helper.appURL, "/Gone/Acme.app"); // the bundle the first ".app/" closes, present or not
    EXPECT_EQ(helper.name, "Acme");
    EXPECT_EQ(helper.scope, Scope::user);
    EXPECT_TRUE(helper.isLoaded);
    EXPECT_TRUE(byFile["same.plist"].at(0).isLoaded); // same label in another folder
    EXPECT_EQ(byFile["same.plist"].at(0).scope, Scope::agent);

    EXPECT_EQ(byFile["nolabel.plist"].at(0).label, "nolabel");
    EXPECT_EQ(byFile["nolabel.plist"].at(0).program, "/usr/bin/x");
    EXPECT_EQ(byFile["emptyargs.plist"].at(0).program, "");
    EXPECT_EQ(byFile["emptyargs.plist"].at(0).appURL, std::nullopt);
    EXPECT_EQ(byFile["mixedargs.plist"].at(0).program, "");
    EXPECT_EQ(byFile["labelnumber.plist"].at(0).label, "labelnumber");
    EXPECT_EQ(byFile[".plist"].at(0).label, "");
    EXPECT_EQ(byFile["binary.plist"].at(0).program, "/opt/bin/tool");
    // The service manager's record beats the file's key both ways; the system domain counts for daemons.
    EXPECT_TRUE(byFile["filedisabled.plist"].at(0).isEnabled);
    EXPECT_FALSE(byFile["recorddisabled.plist"].at(0).isEnabled);
    EXPECT_FALSE(byFile["d.plist"].at(0).isEnabled);
    EXPECT_EQ(byFile["d.plist"].at(0).scope, Scope::daemon);
    EXPECT_TRUE(byFile["d.plist"].at(0).needsAdmin());
    // Three calls serve all eleven items: the state is asked once for a load and not once for each
    // file. Their order is part of the comparison.
    EXPECT_EQ(launchctl.calls(),
              (std::vector<Args>{{"print-disabled", "gui/" + uid}, {"print-disabled", "system"}, {"list"}}));

    // Without the tool every item counts as its file says and as not loaded.
    where.launchctl = tree.path("bin/missing");
    for (const auto& item : LaunchItems::load(where)) {
        EXPECT_FALSE(item.isLoaded) << item.url;
        // com.f is the one item whose own file sets Disabled to true. com.r and com.d carry false,
        // and a file without the key counts as enabled.
        EXPECT_EQ(item.isEnabled, item.label != "com.f") << item.url;
    }
}

// Files are numbered in the order of this list, so "zeta" is 0.plist and reading by file name
// cannot give the expected result. "Éclair" belongs between "beta" and "zeta"; a comparison by
// bytes would put it last, since its first byte lies above ASCII.
TEST(LaunchItems, SortedByNameInLanguageOrderIgnoringCase) {
    TempTree tree;
    int n = 0;
    for (const char* app : {"zeta", "Alpha", "Éclair", "beta", "alpha"}) {
        const std::string number = std::to_string(n++);
        // The label is just "l0", "l1" and so on, so the names compared below can only come from
        // the bundle in the program path.
        tree.write("Library/LaunchAgents/" + number + ".plist",
                   launchPlist(key("Label", "l" + number) +
                               key("Program", std::string("/A/") + app + ".app/Contents/MacOS/x")));
    }
    const FakeTool launchctl(tree.path("bin"), "launchctl");
    std::vector<std::string> names;
    for (const auto& item : LaunchItems::load(locations(tree, launchctl, "")))
        names.push_back(item.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "alpha", "beta", "Éclair", "zeta"}));
}

TEST(LaunchItems, AgentsSwitchInTheUsersDomainWithArgumentLists) {
    TempTree tree;
    const FakeTool elevator(tree.path("bin"), "pkexec");
    // The apostrophe and the blank in the path must arrive untouched in one argument. No shell
    // stands in between on this route, so the expected call shows no quoting.
    const LaunchItem item{"/L/it's a.plist", "com.acme.helper", "", Scope::agent, true, true, "Acme", {}};
    const std::string target = "gui/" + uid + "/com.acme.helper";
    // With 5 every launchctl call fails, yet all four are still recorded: a failed enable or
    // disable does not keep the second command from running, but the result is false.
    for (int status : {0, 5}) {
        const FakeTool launchctl(tree.path("bin" + std::to_string(status)), "launchctl", "", status);
        const auto where = locations(tree, launchctl, elevator.path());
        EXPECT_EQ(LaunchItems::setEnabled(item, true, where), status == 0);
        EXPECT_EQ(LaunchItems::setEnabled(item, false, where), status == 0);
        EXPECT_EQ(launchctl.calls(), (std::vector<Args>{{"enable", target},
                                                        {"bootstrap", "gui/" + uid, "/L/it's a.plist"},
                                                        {"disable", target},
                                                        {"bootout", target}}));
    }
    EXPECT_TRUE(elevator.calls().empty()) << "no password for an agent";
}

// One elevator call carries both commands. The variable rc takes note of a failed enable or
// disable only; the bootstrap or bootout after it may fail without changing the result, and its
// messages are thrown away. The final exit hands rc back as the status that setEnabled judges by.
TEST(LaunchItems, DaemonsSwitchInOneAdministratorTextKeepingTheSwitchStatus) {
    TempTree tree;
    const FakeTool launchctl(tree.path("bin"), "launchctl");
    const FakeTool elevator(tree.path("bin"), "pkexec");
    // Inside the text the apostrophe of the path closes the quotes, follows escaped and opens them
    // again, which gives '/L/it'\''s.plist' as a single word.
    const LaunchItem item{"/L/it's.plist", "com.d", "", Scope::daemon, false, false, "D", {}};
    const auto where = locations(tree, launchctl, elevator.path());
    EXPECT_TRUE(LaunchItems::setEnabled(item, true, where));
    EXPECT_TRUE(LaunchItems::setEnabled(item, false, where));
    EXPECT_EQ(
        elevator.calls(),
        (std::vector<Args>{{"/bin/sh", "-c",
                            "rc=0; /bin/launchctl enable system/'com.d' || rc=1; /bin/launchctl bootstrap "
                            "system '/L/it'\\''s.plist' 2>/dev/null; exit $rc"},
                           {"/bin/sh", "-c",
                            "rc=0; /bin/launchctl disable system/'com.d' || rc=1; /bin/launchctl bootout "
                            "system/'com.d' 2>/dev/null; exit $rc"}}));
    // The administrator text names /bin/launchctl itself, so the launchctl set in Locations plays
    // no part for a daemon.
    EXPECT_TRUE(launchctl.calls().empty());

    // Run for real: a switch that fails is not reported as done, even though the text goes on.
    const FakeTool running(tree.path("run"), "pkexec", "", 0,
                           "PATH=" + tree.path("run") +
                               "; sh -c \"$(printf %s \"$3\" | sed "
                               "'s|/bin/launchctl|false|g')\"; exit $?");
    EXPECT_FALSE(LaunchItems::setEnabled(item, true, locations(tree, launchctl, running.path())));
    // This elevator leaves with 126 and does not run the text, which has to count as not switched.
    const FakeTool refused(tree.path("refused"), "pkexec", "", 126);
    EXPECT_FALSE(LaunchItems::setEnabled(item, false, locations(tree, launchctl, refused.path())));
}

TEST(LaunchItems, MalformedLabelsNeverReachACommand) {
    TempTree tree;
    const FakeTool launchctl(tree.path("bin"), "launchctl");
    const FakeTool elevator(tree.path("bin"), "pkexec");
    const auto where = locations(tree, launchctl, elevator.path());
    for (const char* label : {"", "a/b", "..", "a b", "a'b", "a\nb", "a\"b"}) {
        for (Scope scope : {Scope::user, Scope::daemon}) {
            // Written anew in each of the fourteen rounds, since remove deletes it at the end of
            // the round.
            const std::string file = tree.write("x.plist", "x");
            const LaunchItem item{file, label, "", scope, true, false, "x", {}};
            EXPECT_FALSE(LaunchItems::setEnabled(item, true, where));
            EXPECT_FALSE(LaunchItems::setEnabled(item, false, where));
            // Still removable: only the stop is left out.
            EXPECT_TRUE(LaunchItems::remove(item, where));
            EXPECT_FALSE(TempTree::exists(file));
        }
    }
    // Checked once after the loops, because the fakes keep their records over all rounds: a single
    // call for any label or scope would show here.
    EXPECT_TRUE(launchctl.calls().empty());
    EXPECT_TRUE(elevator.calls().empty());
}

TEST(LaunchItems, RemoveStopsThenDeletes) {
    TempTree tree;
    // Status 3 stands for a stop that fails, for instance because the service is not running. The
    // file has to go all the same.
    const FakeTool launchctl(tree.path("bin"), "launchctl", "", 3); // the stop's status is ignored
    const FakeTool elevator(tree.path("bin"), "pkexec");
    const auto where = locations(tree, launchctl, elevator.path());
    const std::string agentFile = tree.write("a.plist", "x"), daemonFile = tree.write("d.plist", "x");
    EXPECT_TRUE(LaunchItems::remove({agentFile, "com.a", "", Scope::user, true, true, "A", {}}, where));
    EXPECT_TRUE(LaunchItems::remove({daemonFile, "com.d", "", Scope::daemon, true, true, "D", {}}, where));
    EXPECT_FALSE(TempTree::exists(agentFile));
    EXPECT_FALSE(TempTree::exists(daemonFile));
    EXPECT_EQ(launchctl.calls(), (std::vector<Args>{{"bootout", "gui/" + uid + "/com.a"}}));
    // The text ends in "true", so a failed bootout does not make the elevator report failure. The
    // deletion is not part of the text.
    EXPECT_EQ(
        elevator.calls(),
        (std::vector<Args>{{"/bin/sh", "-c", "/bin/launchctl bootout system/'com.d' 2>/dev/null; true"}}));
    // Already gone counts as deleted; what the guard refuses does not.
    EXPECT_TRUE(LaunchItems::remove({agentFile, "com.a", "", Scope::user, true, true, "A", {}}, where));
    EXPECT_FALSE(LaunchItems::remove({"/", "com.a", "", Scope::user, true, true, "A", {}}, where));
}

TEST(LaunchItems, LoginItemsSettingsLink) {
    TempTree tree;
    const FakeTool handler(tree.path("bin"), "handler");
    LaunchItems::openLoginItemsSettings(handler.path());
    // The call is waited for and not read at once, so the test does not depend on the handler
    // having finished when the function returns.
    EXPECT_EQ(handler.waitForCalls(1),
              (std::vector<Args>{{"x-apple.systempreferences:com.apple.LoginItems-Settings.extension"}}));
    // These are the texts a person reads, compared letter by letter, so a new wording has to be
    // entered here as well.
    EXPECT_EQ(scopeName(Scope::user), "Tu usuario");
    EXPECT_EQ(scopeName(Scope::agent), "Todos los usuarios");
    EXPECT_EQ(scopeName(Scope::daemon), "Sistema");
}

} // namespace
