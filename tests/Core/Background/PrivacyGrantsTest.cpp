/*
 * Checks how PrivacyGrants reads TCC databases into one record per client and how it resets a
 * client's permissions. The load tests write real SQLite files as well as broken ones. The reset
 * tests share ResetFixture, whose fake tools log their arguments, so a test can tell which
 * commands ran. A reset checks the client first, puts up a stub bundle if the application is gone,
 * runs tccutil once per service key, sends only the failed keys to the elevator and takes the stub
 * down. Resets share one stub folder and therefore have to take turns.
 */
#include "Core/Background/PrivacyGrants.h"

#include "Core/Format.h"
#include "Core/PropertyList.h"
#include "support/FakeHome.h"
#include "support/FakeTool.h"
#include "support/TccDatabase.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>

using Args = std::vector<std::string>;
using Grant = PrivacyClient::Grant;

namespace {

// Database rows below are given as SQL expressions, which is how NULL, a blob or a number can take
// the place of text. Nothing is escaped here, so the text must not contain a single quote.
std::string q(const std::string& text) {
    return "'" + text + "'";
}

PrivacyService service(const std::string& key) {
    return PrivacyService::named("kTCCService" + key);
}

TEST(PrivacyGrants, ServiceCatalogue) {
    EXPECT_EQ(service("Camera"), (PrivacyService{"kTCCServiceCamera", "Cámara", "Privacy_Camera"}));
    EXPECT_EQ(
        service("SystemPolicyDownloadsFolder"),
        (PrivacyService{"kTCCServiceSystemPolicyDownloadsFolder", "Descargas", "Privacy_FilesAndFolders"}));
    EXPECT_EQ(service("MediaLibrary").name, "Multimedia y Apple Music");
    EXPECT_EQ(service("Liverpool"), (PrivacyService{"kTCCServiceLiverpool", "Liverpool", std::nullopt}));
    EXPECT_EQ(PrivacyService::named("Camera"), (PrivacyService{"Camera", "Camera", std::nullopt}));
    // The prefix is cut out wherever it stands, not just at the start, so xkTCCServicey is shown
    // as xy while the key keeps its full text.
    EXPECT_EQ(PrivacyService::named("xkTCCServicey"), (PrivacyService{"xkTCCServicey", "xy", std::nullopt}));
}

TEST(PrivacyGrants, LoadGroupsBothDatabasesByClient) {
    TempTree tree;
    const std::string helperApp = tree.folder("Tools/Helper.app");
    const std::string loose = tree.write("bin/loose", "x");
    const std::string helper = helperApp + "/Contents/MacOS/helper";
    // A row is service, client, client type and authorisation value. Type 1 marks a path and 0 a
    // bundle identifier; values 2 and 3 come out as allowed, 0 and 1 as denied. The row for
    // app.quon.Quon is well formed, but that id is handed to load below as the one to leave out.
    const std::string user = writeTccDatabase(
        tree.path("user/TCC.db"), {
                                      {q("kTCCServiceCamera"), q("com.a"), "0", "2"},
                                      {q("kTCCServiceMicrophone"), q("com.a"), "0", "1"},
                                      {q("kTCCServiceCamera"), q("com.a"), "0", "2"},
                                      {q("kTCCServiceScreenCapture"), q("com.a"), "0", "3"},
                                      {q("kTCCServiceSystemPolicyAllFiles"), q(helper), "1", "2"},
                                      {q("kTCCServiceAccessibility"), q(loose), "1", "0"},
                                      {q("kTCCServiceAccessibility"), q("/gone/bin/tool"), "1", "2"},
                                      {q("kTCCServiceCamera"), q("app.quon.Quon"), "0", "2"},
                                      // Malformed rows: skipped.
                                      {"NULL", q("com.null"), "0", "2"},
                                      {q("kTCCServiceCamera"), "NULL", "0", "2"},
                                      {q("kTCCServiceCamera"), "X'00'", "0", "2"},
                                      {q("kTCCServiceCamera"), q("com.type"), q("x"), "2"},
                                      {q("kTCCServiceCamera"), q("com.auth"), "0", "NULL"},
                                      {q("kTCCServiceCamera"), q(std::string(5000, 'a')), "0", "2"},
                                      {q("kTCCServiceCamera"), "CAST(X'610062' AS TEXT)", "0", "2"},
                                      {"42", q("com.number"), "0", "2"},
                                  });
    // com.a is in both databases. Its allowed Camera row repeats one already read and adds
    // nothing, while the denied one differs and becomes a fourth grant.
    const std::string system = writeTccDatabase(
        tree.path("system/TCC.db"), {
                                        {q("kTCCServiceCamera"), q("com.a"), "0", "2"},
                                        {q("kTCCServiceCamera"), q("com.a"), "0", "0"},
                                        {q("kTCCServiceCamera"), q("com.gone"), "0", "2"},
                                        {q("kTCCServiceSystemPolicyAllFiles"), q(loose), "0", "2"},
                                    });
    PrivacyGrants::Locations where{
        {user, system}, "app.quon.Quon", {{{"com.a", "/Apps/Alpha.app Tool.app"}}}};
    const auto clients = PrivacyGrants::load(where);

    std::vector<std::string> names;
    for (const auto& c : clients)
        names.push_back(c.name());
    // The order ignores case: in plain byte order Helper would come before com.gone.
    ASSERT_EQ(names, (std::vector<std::string>{"Alpha Tool", "com.gone", "Helper", "loose", "tool"}));

    const PrivacyClient& a = clients[0];
    EXPECT_EQ(a.appURL, "/Apps/Alpha.app Tool.app"); // every ".app" leaves the name
    EXPECT_EQ(a.grants, (std::vector<Grant>{{service("Camera"), true},
                                            {service("Microphone"), false},
                                            {service("ScreenCapture"), true},
                                            {service("Camera"), false}}));
    EXPECT_EQ(a.denied(), (std::vector<Grant>{{service("Microphone"), false}, {service("Camera"), false}}));
    // The test creates nothing at this path. For a bundle identifier it is enough that the list
    // passed in where names an application for it.
    EXPECT_FALSE(a.isOrphan());
    EXPECT_TRUE(a.canReset());

    const PrivacyClient& gone = clients[1];
    EXPECT_TRUE(gone.isOrphan());
    EXPECT_TRUE(gone.canReset());
    // The helper file itself is not written. Its path lies inside Helper.app, which exists, and
    // that bundle gives the client its name and keeps it from being an orphan. It can't be reset
    // because tccutil takes a bundle identifier, not a path.
    EXPECT_EQ(clients[2].appURL, helperApp);
    EXPECT_FALSE(clients[2].isOrphan());
    EXPECT_FALSE(clients[2].canReset());
    // The first row decides: a path in the user's database stays a path.
    EXPECT_TRUE(clients[3].isPath);
    EXPECT_EQ(clients[3].grants.size(), 2u);
    EXPECT_FALSE(clients[3].isOrphan());
    EXPECT_TRUE(clients[4].isOrphan());
    EXPECT_FALSE(clients[4].canReset());
}

TEST(PrivacyGrants, UnreadableDatabasesGiveNothingAndNeverHang) {
    TempTree tree;
    const std::string good =
        writeTccDatabase(tree.path("good/TCC.db"), {{q("kTCCServiceCamera"), q("com.a"), "0", "2"}});
    // Opening a FIFO for reading normally blocks until a writer comes, so a load that simply
    // opened the path would hang here.
    tree.fifo("fifo/TCC.db");
    tree.folder("folder/TCC.db");
    tree.write("garbage/TCC.db", std::string(8192, 'x'));
    tree.write("empty/TCC.db", "");
    // The length 16 keeps the NUL that ends SQLite's magic text. With 84 more bytes the file has a
    // full 100-byte header whose start is right and whose remaining fields are nonsense.
    tree.write("header/TCC.db", std::string("SQLite format 3\0", 16) + std::string(84, '\xff'));
    tree.link("dangling/TCC.db", tree.path("nowhere"));
    writeTccDatabase(tree.path("other/TCC.db"), {});
    {
        // A database without the columns the query asks for.
        sqlite3* db = nullptr;
        sqlite3_open(tree.path("columns/TCC.db").c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE access (service, client);", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    for (const char* bad :
         {"fifo", "folder", "garbage", "empty", "header", "dangling", "missing", "columns"}) {
        const std::string path = tree.path(std::string(bad) + "/TCC.db");
        EXPECT_TRUE(PrivacyGrants::load({{path}, std::nullopt, {{}}}).empty()) << bad;
        // One bad database must not cost the grants of the next: the good file after it still
        // gives its single client.
        EXPECT_EQ(PrivacyGrants::load({{path, good}, std::nullopt, {{}}}).size(), 1u) << bad;
    }
}

TEST(PrivacyGrants, AFifoSwappedInWhileReadingNeverHangs) {
    TempTree tree;
    const std::string db =
        writeTccDatabase(tree.path("db/TCC.db"), {{q("kTCCServiceCamera"), q("com.a"), "0", "2"}});
    const std::string spare = tree.path("db/spare.db");
    // The database moves aside first, so the path is free and both files have a resting name in
    // the same folder, where a rename takes effect in one step.
    std::rename(db.c_str(), spare.c_str());
    const std::string fifo = tree.fifo("db/fifo");
    std::atomic<bool> stop{false};
    // The database and a FIFO take turns at the path the reader opens.
    std::thread swapper([&] {
        while (!stop) {
            std::rename(spare.c_str(), db.c_str());
            std::rename(db.c_str(), spare.c_str());
            std::rename(fifo.c_str(), db.c_str());
            std::rename(db.c_str(), fifo.c_str());
        }
    });
    // How many loads meet the database depends on timing, so the count is recorded and not
    // checked. What matters is that all 2000 loads return.
    int read = 0;
    for (int i = 0; i < 2000; ++i)
        read += int(PrivacyGrants::load({{db}, std::nullopt, {{}}}).size());
    // The thread uses this function's locals, so it must end before they go away; destroying a
    // std::thread that was not joined would also end the program.
    stop = true;
    swapper.join();
    RecordProperty("readsThatFoundTheDatabase", read);
}

TEST(PrivacyGrants, AppContaining) {
    TempTree tree;
    const std::string app = tree.folder("A.app/Contents/B.app/Contents/MacOS");
    const std::string a = tree.path("A.app");
    tree.folder("x.apple/C.app");
    // The search takes the first .app in the path, and that bundle must exist on disk. B.app
    // inside A.app therefore gives A.app. It does not go on after a first match that fails, so
    // C.app below x.apple isn't found.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {a + "/Contents/MacOS/x", a},
        {a, a},
        {app + "/tool", a}, // the outermost bundle
        {tree.path("Missing.app/Contents/x"), std::nullopt},
        {tree.path("bin/tool"), std::nullopt},
        {tree.path("x.apple/C.app"), std::nullopt}, // the first ".app" lies in "x.apple"
        {"", std::nullopt},
        {".app", std::nullopt},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(PrivacyGrants::appContaining(path), expected) << path;
}

TEST(PrivacyGrants, ClientShapeBeforeAnyCommand) {
    for (const char* good : {"com.acme.App", "a", "com.acme-x.my_app", "9.x"})
        EXPECT_TRUE(PrivacyGrants::isBundleIdentifier(good)) << good;
    // A leading hyphen could be read as an option, and a quote or semicolon could change the
    // elevated shell command. The explicit length 3 keeps the NUL in the middle of its string,
    // which a plain literal would cut off.
    for (const std::string& bad :
         std::vector<std::string>{"", "/usr/bin/x", "a/b", "..", "a..b", "../x", ".a", "-x", "a b", "a'b",
                                  "a\"b", "a\nb", "é.x", std::string("a\0b", 3), "a;b", "$(x)"})
        EXPECT_FALSE(PrivacyGrants::isBundleIdentifier(bad)) << bad;
}

// The tools of a reset in `tree`: tccutil fails for the keys in `failing` and records whether the stub
// bundle stood in the stub folder while it ran.
struct ResetFixture {
    // The script given to tccutil lists the stub folder into a file numbered by call, then looks
    // for its second argument, the service key, in the failing list. The spaces around both make
    // it match whole words: with "Camera Photos" failing, Camera exits with 1 and Microphone
    // succeeds.
    explicit ResetFixture(const TempTree& tree, const std::string& failing = "", int elevatorStatus = 0)
        : stubs(tree.path("Caches/app.quon.Quon/tcc-stub")),
          tccutil(tree.path("bin"), "tccutil", "", 0,
                  "ls " + shellQuote(stubs) +
                      " > \"$records/stubs-$n\" 2>/dev/null\n"
                      "case \" " +
                      failing + " \" in *\" $2 \"*) exit 1;; esac"),
          codesign(tree.path("bin"), "codesign"), lsregister(tree.path("bin"), "lsregister"),
          elevator(tree.path("bin"), "pkexec", "", elevatorStatus) {
        tools.tccutil = tccutil.path();
        tools.codesign = codesign.path();
        tools.lsregister = lsregister.path();
        tools.elevator = elevator.path();
        tools.stubFolder = stubs;
        tools.waitRounds = 0;
    }
    // What the stub folder held during the n-th tccutil call.
    [[nodiscard]] std::string stubsDuringCall(int n) const {
        return TempTree::read(tccutil.recordFolder() + "/stubs-" + std::to_string(n));
    }
    // Has to stay ahead of tccutil: members are initialised in the order they are declared, and
    // the tccutil script is built from this path.
    std::string stubs;
    FakeTool tccutil, codesign, lsregister, elevator;
    PrivacyGrants::ResetTools tools;
};

// The last field decides about the stub: a client with an application path is reset directly, one
// without gets a stub bundle first.
const PrivacyClient present{"com.a", false, {}, "/Apps/A.app"};
const PrivacyClient gone{"com.gone", false, {}, std::nullopt};

TEST(PrivacyGrants, ResetRunsTccutilPerKeyWithoutAPasswordWhenAllSucceed) {
    TempTree tree;
    const ResetFixture f(tree);
    // Repeated services run once, in sorted order, and tccutil gets the key without kTCCService,
    // so three services become two calls.
    EXPECT_TRUE(PrivacyGrants::reset(present, {service("Microphone"), service("Camera"), service("Camera")},
                                     f.tools));
    EXPECT_EQ(f.tccutil.calls(),
              (std::vector<Args>{{"reset", "Camera", "com.a"}, {"reset", "Microphone", "com.a"}}));
    EXPECT_TRUE(f.elevator.calls().empty());
    EXPECT_TRUE(f.codesign.calls().empty()) << "no stub while the application is present";
    EXPECT_FALSE(TempTree::exists(f.stubs));
    EXPECT_TRUE(PrivacyGrants::reset(present, {}, f.tools));
    EXPECT_EQ(f.tccutil.calls().size(), 2u);
}

TEST(PrivacyGrants, FailedKeysGoIntoOneAdministratorRequestKeepingEachStatus) {
    TempTree tree;
    const ResetFixture f(tree, "Camera Photos");
    const std::vector<PrivacyService> services{service("Camera"), service("Microphone"), service("Photos")};
    EXPECT_TRUE(PrivacyGrants::reset(present, services, f.tools));
    // Microphone worked without a password and isn't asked for again. Each failure sets rc to 1,
    // so a later success can't hide it, as the status of the last command alone would.
    EXPECT_EQ(
        f.elevator.calls(),
        (std::vector<Args>{{"/bin/sh", "-c",
                            "rc=0; /usr/bin/tccutil reset 'Camera' 'com.a' || rc=1; /usr/bin/tccutil reset "
                            "'Photos' 'com.a' || rc=1; exit $rc"}}));

    const ResetFixture refused(tree, "Camera", 126);
    EXPECT_FALSE(PrivacyGrants::reset(present, services, refused.tools));

    // Run for real (tccutil as the fake that fails Camera): the later success does not hide the failure.
    const FakeTool running(tree.path("run"), "pkexec", "", 0,
                           "sh -c \"$(printf %s \"$3\" | sed 's|/usr/bin/tccutil|" + refused.tccutil.path() +
                               "|g')\"; exit $?");
    // The elevator above receives /bin/sh, -c and the script, so $3 is the script. It swaps in the
    // path of the fake tccutil and runs the rest as written: Camera fails again, rc becomes 1, and
    // that status comes back to reset.
    auto tools = refused.tools;
    tools.elevator = running.path();
    EXPECT_FALSE(PrivacyGrants::reset(present, {service("Camera"), service("Photos")}, tools));
}

TEST(PrivacyGrants, MalformedClientsAndServicesNeverReachACommand) {
    TempTree tree;
    const ResetFixture f(tree);
    // Each bad identifier is tried with and without an application path, because the check has to
    // come before the stub is built as well as before tccutil runs.
    for (const char* bad : {"", "a/b", "..", "../x", "a b", "a'b", "a\nb", "-x", "$(x)"}) {
        EXPECT_FALSE(PrivacyGrants::reset({bad, false, {}, std::nullopt}, {service("Camera")}, f.tools))
            << bad;
        EXPECT_FALSE(PrivacyGrants::reset({bad, false, {}, "/Apps/A.app"}, {service("Camera")}, f.tools))
            << bad;
    }
    EXPECT_FALSE(
        PrivacyGrants::reset({"/usr/bin/tool", true, {}, std::nullopt}, {service("Camera")}, f.tools));
    EXPECT_TRUE(f.tccutil.calls().empty());
    EXPECT_TRUE(f.codesign.calls().empty());
    EXPECT_FALSE(TempTree::exists(f.stubs));

    // A malformed service is left out and the reset is not reported as done; the others still run.
    EXPECT_FALSE(PrivacyGrants::reset(present,
                                      {service("Camera"), PrivacyService::named("kTCCService"),
                                       PrivacyService::named("kTCCServiceCam era"),
                                       PrivacyService::named("x'; touch y; '")},
                                      f.tools));
    // The bad services are an empty key, one with a space and one whose quotes would end the
    // quoting in the elevated script. Camera succeeds and nothing is elevated, so the false result
    // comes from the skipped services alone.
    EXPECT_EQ(f.tccutil.calls(), (std::vector<Args>{{"reset", "Camera", "com.a"}}));
    EXPECT_TRUE(f.elevator.calls().empty());
}

TEST(PrivacyGrants, AGoneApplicationGetsAStubForTheDurationOfTheReset) {
    TempTree tree;
    ResetFixture f(tree, "Camera");
    int asked = 0;
    f.tools.waitRounds = 30;
    // Says yes at the third question about com.gone. With 30 rounds allowed, a final count of 3
    // shows that the wait ends at the first yes.
    f.tools.resolves = [&asked](const std::string& id) { return id == "com.gone" && ++asked == 3; };
    const std::string bundle = f.stubs + "/com.gone.app";
    // The stub is gone once reset returns, so this tccutil copies its files out while it runs; -p
    // keeps the mode checked below. It replaces the fixture's tccutil, which fails for Camera.
    const FakeTool tccutil(tree.path("bin2"), "tccutil", "", 0,
                           "cp -p " + shellQuote(bundle + "/Contents/Info.plist") + " " +
                               shellQuote(bundle + "/Contents/MacOS/stub") + " \"$records/\"");
    f.tools.tccutil = tccutil.path();
    EXPECT_TRUE(PrivacyGrants::reset(gone, {service("Camera")}, f.tools));
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(f.codesign.calls(), (std::vector<Args>{{"-s", "-", "--force", bundle}}));
    // The bundle is registered before the reset and taken out again with -u, so no registration is
    // left for a bundle that no longer exists.
    EXPECT_EQ(f.lsregister.calls(), (std::vector<Args>{{"-f", "-R", bundle}, {"-u", bundle}}));
    EXPECT_FALSE(TempTree::exists(f.stubs));
    EXPECT_TRUE(TempTree::exists(Path::parent(f.stubs)));

    // What stood there while tccutil ran.
    const std::string stub = tccutil.recordFolder() + "/stub";
    EXPECT_EQ(TempTree::read(stub), "#!/bin/sh\n");
    struct stat st {};
    ASSERT_EQ(::stat(stub.c_str(), &st), 0);
    // The mask takes in the setuid, setgid and sticky bits, so the mode must be exactly 0755.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    const auto plist = PropertyList::read(tccutil.recordFolder() + "/Info.plist", 65536, false);
    ASSERT_NE(plist, nullptr);
    EXPECT_EQ(plist_dict_get_size(plist.get()), 4u);
    EXPECT_EQ(PropertyList::string(plist.get(), "CFBundleIdentifier"), "com.gone");
    EXPECT_EQ(PropertyList::string(plist.get(), "CFBundleExecutable"), "stub");
    EXPECT_EQ(PropertyList::string(plist.get(), "CFBundlePackageType"), "APPL");
    EXPECT_EQ(PropertyList::string(plist.get(), "CFBundleName"), "stub");

    // Even with nothing to reset, the stub comes and goes.
    f.tools.waitRounds = 0;
    EXPECT_TRUE(PrivacyGrants::reset(gone, {}, f.tools));
    EXPECT_EQ(f.codesign.calls().size(), 2u);
    EXPECT_FALSE(TempTree::exists(f.stubs));
}

TEST(PrivacyGrants, AStubThatCannotBeBuiltLeavesNothingBehind) {
    TempTree tree;
    // The stub folder is a link to another folder: never written through, and only the link goes.
    const ResetFixture linked(tree);
    const std::string elsewhere = tree.folder("elsewhere");
    tree.link("Caches/app.quon.Quon/tcc-stub", elsewhere);
    // The stub is an aid and not a condition: when it can't be built, tccutil still runs and its
    // success decides the result.
    EXPECT_TRUE(PrivacyGrants::reset(gone, {service("Camera")}, linked.tools));
    EXPECT_EQ(linked.tccutil.calls(), (std::vector<Args>{{"reset", "Camera", "com.gone"}}));
    EXPECT_TRUE(linked.codesign.calls().empty());
    EXPECT_FALSE(TempTree::exists(linked.stubs));
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));

    // A folder that cannot be made (a file stands in the way of the bundle) leaves no stub folder either.
    tree.write("Caches/app.quon.Quon/tcc-stub/com.gone.app", "a file");
    EXPECT_TRUE(PrivacyGrants::reset(gone, {service("Camera")}, linked.tools));
    EXPECT_TRUE(linked.codesign.calls().empty());
    EXPECT_FALSE(TempTree::exists(linked.stubs));
}

TEST(PrivacyGrants, ResetsWithStubsTakeTurns) {
    TempTree tree;
    const ResetFixture f(tree);
    const PrivacyClient other{"com.other", false, {}, std::nullopt};
    constexpr int rounds = 15;
    std::thread first([&] {
        // Both threads use the same stub folder, so each would see or remove the other's bundle if
        // a reset could start before the other had taken its stub down.
        for (int i = 0; i < rounds; ++i)
            EXPECT_TRUE(PrivacyGrants::reset(gone, {service("Camera")}, f.tools));
    });
    for (int i = 0; i < rounds; ++i)
        EXPECT_TRUE(PrivacyGrants::reset(other, {service("Camera")}, f.tools));
    first.join();
    const auto calls = f.tccutil.calls();
    ASSERT_EQ(calls.size(), size_t(2 * rounds));
    // While each tccutil ran, its own stub, and only it, stood in the stub folder.
    for (size_t n = 0; n < calls.size(); ++n)
        EXPECT_EQ(f.stubsDuringCall(int(n + 1)), calls[n][2] + ".app\n") << n;
    EXPECT_FALSE(TempTree::exists(f.stubs));
}

TEST(PrivacyGrants, TheStubFolderBelowTheRealCachesFolderGoesAfterwards) {
    const FakeHome home;
    // Never the real caches folder: outside ctest another test may have read the home folder first.
    if (Home::url() != home.root()) GTEST_SKIP() << "needs a process of its own (run it through ctest)";
    const ResetFixture f(home.tree());
    // The default stub folder is what this test is about, so only the three programs are replaced.
    // The elevator can keep its default because tccutil succeeds and no key is left for it.
    PrivacyGrants::ResetTools tools; // the real stub folder, inside the fake home
    EXPECT_EQ(tools.stubFolder, home.path("Library/Caches/app.quon.Quon/tcc-stub"));
    tools.tccutil = f.tools.tccutil;
    tools.codesign = f.tools.codesign;
    tools.lsregister = f.tools.lsregister;
    tools.waitRounds = 0;
    EXPECT_TRUE(PrivacyGrants::reset(gone, {service("Camera")}, tools));
    EXPECT_EQ(f.codesign.calls().size(), 1u);
    EXPECT_FALSE(TempTree::exists(tools.stubFolder));
    EXPECT_TRUE(TempTree::exists(home.path("Library/Caches/app.quon.Quon")));
}

TEST(PrivacyGrants, SettingsLinks) {
    TempTree tree;
    const FakeTool handler(tree.path("bin"), "handler");
    // The first two panes hold a space, an ampersand or an equals sign and start nothing. No pane
    // at all opens the general page, so exactly one call is expected.
    PrivacyGrants::openSettings("a b", handler.path());
    PrivacyGrants::openSettings("x&y=z", handler.path());
    PrivacyGrants::openSettings(std::nullopt, handler.path());
    EXPECT_EQ(handler.waitForCalls(1),
              (std::vector<Args>{{"x-apple.systempreferences:com.apple.preference.security"}}));
    PrivacyGrants::openSettings(service("Camera").pane, handler.path());
    EXPECT_EQ(handler.waitForCalls(2).back(),
              (Args{"x-apple.systempreferences:com.apple.preference.security?Privacy_Camera"}));
}

} // namespace
