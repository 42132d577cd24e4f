/*
 * Checks the application catalogue against bundles, property lists and home folders that the tests
 * build on disk. The helpers at the top produce hostile property lists and reduce results to
 * names, so that a whole listing can be compared with its order and duplicates. The first tests
 * read single bundles, the next ones list and match applications, and the last ones search a home
 * for orphaned folders and for the leftovers of one application. The leftover tests each build
 * their own LeftoverFixture and pass its roots to the search. The cached Full Disk Access answer
 * is state outside the fixtures, so a test that switches it off does so after its other checks.
 */
#include "Core/Apps.h"

#include "Core/Privacy.h"
#include "support/AppBundle.h"
#include "support/FakeHome.h"
#include "support/Swapper.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;
using Names = std::vector<std::string>;

namespace {

// Arrays that each hold the next one twice: a few hundred bytes that expand to 2^40 nodes.
std::string sharedContainerBomb() {
    // Offsets are stored in one byte, which limits this number. The objects start at byte 8 and
    // take 3 bytes each, so with 40 levels the closing empty array lies at 8 + 120 = 128 and the
    // offset table at 129.
    constexpr int levels = 40;
    std::string b = "bplist00";
    std::vector<uint8_t> offsets;
    for (int i = 0; i < levels; ++i) {
        offsets.push_back(uint8_t(b.size()));
        // 0xA2 marks an array of two elements, and the two bytes after it are object numbers.
        // Object 0 names object 1 twice, object 1 names object 2 twice, and so on, so the count of
        // nodes doubles at each level.
        b += char(0xA2);
        b += char(i + 1);
        b += char(i + 1);
    }
    // Object 40 is an empty array. The arrays of the last level refer to it, so the references all
    // resolve and the file is well formed; its expansion is the only problem.
    offsets.push_back(uint8_t(b.size()));
    b += char(0xA0);
    const size_t table = b.size();
    for (auto o : offsets)
        b += char(o);
    // The trailer holds big-endian 8-byte integers, so small values go into their last bytes: the
    // object count at 15 and the table position at 31. Bytes 16 to 23 stay zero, which makes
    // object 0 the root.
    std::string trailer(32, '\0');
    trailer[6] = 1; // offset size
    trailer[7] = 1; // reference size
    trailer[15] = char(offsets.size());
    trailer[31] = char(table);
    return b + trailer;
}

// The tags are balanced, so the document is well formed at any depth. A reader that recurses once
// per level would run out of stack long before the 200,000 levels used below.
std::string deeplyNestedXml(int depth) {
    std::string s = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (int i = 0; i < depth; ++i)
        s += "<array>";
    for (int i = 0; i < depth; ++i)
        s += "</array>";
    return s + "</plist>";
}

std::vector<std::string> appNames(const std::vector<InstalledApp>& apps) {
    std::vector<std::string> out;
    for (const auto& a : apps)
        out.push_back(a.name);
    return out;
}

std::vector<std::string> itemNames(const std::vector<CleanItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items)
        out.push_back(i.name);
    return out;
}

} // namespace

TEST(Apps, ReadsInfoPlistInBothFormats) {
    TempTree tree;
    for (auto format : {PlistFormat::xml, PlistFormat::binary}) {
        // The two formats get separate bundles, so the second pass cannot read what the first one
        // wrote.
        const std::string bundle = tree.path(format == PlistFormat::xml ? "Xml.app" : "Binary.app");
        // Equal strings may be shared by the binary writer; that is not a shared container.
        AppBundle{"zz.acme.writer", "Writer", "Writer", "2.1", format}.writeAt(bundle);
        const BundleInfo expected{"zz.acme.writer", "Writer", "Writer", "2.1"};
        EXPECT_EQ(AppCatalog::readBundle(bundle), expected);
        // The short way to the identifier must agree with the full read for both formats.
        EXPECT_EQ(AppCatalog::bundleIdentifier(bundle), "zz.acme.writer");
    }
}

TEST(Apps, UnsafeOrCorruptInfoPlistGivesNoIdentifier) {
    TempTree tree;
    // These two documents would give zz.acme.ok if read normally. The cases built from them fail
    // through the kind, size or completeness of the file, not through its content.
    const std::string valid = plistBytes({{"CFBundleIdentifier", "zz.acme.ok"}}, PlistFormat::xml);
    const std::string validBinary = plistBytes({{"CFBundleIdentifier", "zz.acme.ok"}}, PlistFormat::binary);

    tree.fifo("Fifo.app/Contents/Info.plist");
    tree.folder("Folder.app/Contents/Info.plist");
    tree.write("Target.plist", valid);
    // The target is a regular, valid file, so a reader that followed the link would return an
    // identifier and fail the check below.
    tree.link("Link.app/Contents/Info.plist", tree.path("Target.plist"));
    // Trailing spaces leave the XML valid, so size is the one reason to refuse it. The file passes
    // the limit by exactly the length of the valid document.
    tree.write("Large.app/Contents/Info.plist",
               valid + std::string(size_t(AppCatalog::maxInfoPlistBytes), ' '));
    tree.write("Corrupt.app/Contents/Info.plist", "<plist><dict><key>CFBundleIdentifier</key><string>zz");
    // The length is passed because the text starts with a NUL; without it the string would be
    // empty and this would repeat the Empty case. The count is 3 escaped bytes plus 12 characters.
    tree.write("Garbage.app/Contents/Info.plist", std::string("\x00\xff\x13 not a plist", 15));
    // A binary property list is read from its 32-byte trailer at the end. With five bytes gone,
    // the last 32 bytes no longer line up with the trailer's fields.
    tree.write("Truncated.app/Contents/Info.plist", validBinary.substr(0, validBinary.size() - 5));
    tree.write("Nested.app/Contents/Info.plist", deeplyNestedXml(200'000));
    tree.write("Bomb.app/Contents/Info.plist", sharedContainerBomb());
    // This document parses and even contains the identifier's text, but its root is an array, so
    // there is no key to look up.
    tree.write("Array.app/Contents/Info.plist", "<plist><array><string>zz.acme.ok</string></array></plist>");
    tree.write("Number.app/Contents/Info.plist",
               "<plist><dict><key>CFBundleIdentifier</key><integer>7</integer></dict></plist>");
    tree.write("Empty.app/Contents/Info.plist", "");
    tree.folder("NoPlist.app/Contents");

    for (const char* name : {"Fifo", "Folder", "Link", "Large", "Corrupt", "Garbage", "Truncated", "Nested",
                             "Bomb", "Array", "Number", "Empty", "NoPlist"}) {
        const std::string path = tree.path(std::string(name) + ".app");
        // Two failures are kept apart: a bundle folder whose property list is unusable gives an
        // empty BundleInfo, while a path that is no folder, or is missing, gives nullopt, as the
        // last two checks show.
        EXPECT_EQ(AppCatalog::readBundle(path), BundleInfo{}) << name; // opened, nothing declared
        EXPECT_EQ(AppCatalog::bundleIdentifier(path), std::nullopt) << name;
    }
    tree.write("File.app", "not a folder");
    EXPECT_EQ(AppCatalog::readBundle(tree.path("File.app")), std::nullopt);
    EXPECT_EQ(AppCatalog::readBundle(tree.path("Missing.app")), std::nullopt);
}

TEST(Apps, HostileStringsNeitherAbortNorExpand) {
    using namespace RawPlist;
    TempTree tree;
    // Keys 0-1, values 2-3: the identifier, then a name.
    const auto withName = [](const std::string& name) {
        // Object 0 is the dictionary. Its references 1 and 2 are the keys, and 3 and 4 are their
        // values in the same order, so object 4 is the name passed in. Adding or moving an object
        // means renumbering the references.
        return file({container(0xD, {1, 2, 3, 4}), ascii("CFBundleIdentifier"), ascii("CFBundleName"),
                     ascii("zz.acme.ok"), name});
    };
    using namespace std::string_view_literals;
    // The sv suffix keeps the full length of the literal. As a plain C string it would end at the
    // NUL inside the name, and the test would read a cut-off document instead.
    tree.write("XmlNul.app/Contents/Info.plist",
               "<plist><dict><key>CFBundleIdentifier</key><string>zz.acme.ok</string>"
               "<key>CFBundleName</key><string>Bad\0Name</string></dict></plist>"sv);
    tree.write("Utf16Nul.app/Contents/Info.plist", withName(utf16(u"Bad\0Name"sv)));
    tree.write("Utf16.app/Contents/Info.plist", withName(utf16(u"Caf\u00e9")));
    // One 2 KB string referenced a million times: 2 GB once every reference is copied.
    std::vector<uint8_t> references(1'000'000, 5);
    // Object 4 is the array, and its million references all name object 5, the string of 2048
    // characters. The file stores that string once, so its size on disk says little about the
    // memory that a full copy needs.
    tree.write("Referenced.app/Contents/Info.plist",
               file({container(0xD, {1, 2, 3, 4}), ascii("CFBundleIdentifier"), ascii("K"),
                     ascii("zz.acme.ok"), container(0xA, references), ascii(std::string(2048, 'x'))}));

    // The name holding a NUL comes back with its length (libplist's XML form keeps only what precedes the
    // NUL); what matters is that reading goes on and the other keys are read.
    for (const char* bundle : {"XmlNul", "Utf16Nul"}) {
        const auto info = AppCatalog::readBundle(tree.path(std::string(bundle) + ".app"));
        ASSERT_TRUE(info.has_value()) << bundle;
        EXPECT_EQ(info->identifier, "zz.acme.ok") << bundle;
        // Eight is "Bad", the NUL and "Name": 3 + 1 + 4. A missing name would count as 0 and fail
        // as well.
        EXPECT_EQ(info->bundleName.value_or("").size(), 8u) << bundle;
    }
    EXPECT_EQ(AppCatalog::readBundle(tree.path("Utf16.app")),
              (BundleInfo{"zz.acme.ok", std::nullopt, "Caf\u00e9", std::nullopt}));
    // The identifier in this file is valid and sits beside the huge array, yet it is not returned:
    // the document is refused as a whole.
    EXPECT_EQ(AppCatalog::readBundle(tree.path("Referenced.app")), BundleInfo{});
}

TEST(Apps, LoadWalksTwoLevelsAndSortsByName) {
    TempTree tree;
    const std::string a = tree.folder("a"), b = tree.folder("b");
    AppBundle{"com.apple.Safari", "", "", "17.1"}.writeAt(a + "/Safari.app");
    // This name must be missing from the list below, since the walk does not look for applications
    // inside a bundle it has found.
    AppBundle{"zz.inner"}.writeAt(a + "/Safari.app/Contents/Inner.app"); // inside a bundle
    AppBundle{"com.apple.Terminal"}.writeAt(a + "/Utilities/Terminal.app");
    // Terminal.app above lies on the second level under the root and is found. Hidden.app lies on
    // the third and is not.
    AppBundle{"zz.deep"}.writeAt(a + "/Deep/Deeper/Hidden.app");
    // The suffix is compared with its case, so Editor.APP is left out. The dot name and the link
    // that follow are left out too.
    AppBundle{"zz.upper"}.writeAt(a + "/Editor.APP");
    AppBundle{"zz.hidden"}.writeAt(a + "/.Secret.app");
    tree.link("a/Linked.app", a + "/Safari.app");
    // The list shows this bundle as "My Editor": the name comes from the file name, not from the
    // "Editor" declared inside.
    AppBundle{"zz.editor", "Editor"}.writeAt(a + "/My Editor.app");
    tree.write("a/Plain.app", "a plain file");
    tree.folder("a/NoInfo.app");
    AppBundle{"zz.store", "", "", "", PlistFormat::binary, true}.writeAt(a + "/Store.app");
    // These names tell the sort order apart from plain byte order, which would put "beta" after
    // "Terminal" and "Éclair" after "zeta".
    for (const char* n : {"zeta", "Alpha", "Éclair", "beta"})
        AppBundle{}.writeAt(a + "/" + n + ".app");
    AppBundle{"com.apple.Safari"}.writeAt(b + "/Safari.app");
    const auto used = Clock::time_point(1'700'000'000s);
    setDates(a + "/Safari.app", used);

    // The missing root stands between the two real ones to show that the walk goes on after it and
    // still reads the second.
    const auto apps = AppCatalog::load({a, tree.path("missing"), b});
    // The indexes in the checks below count positions in this list, so a new bundle in the fixture
    // shifts them. Plain and NoInfo are listed although neither yields an identifier: the .app
    // name is enough.
    EXPECT_EQ(appNames(apps), (Names{"Alpha", "beta", "Éclair", "My Editor", "NoInfo", "Plain", "Safari",
                                     "Safari", "Store", "Terminal", "zeta"}));
    const InstalledApp safari{a + "/Safari.app", "Safari", "com.apple.Safari", "17.1", false,
                              std::nullopt,      used};
    EXPECT_EQ(apps[6], safari);
    EXPECT_EQ(apps[7].url, b + "/Safari.app"); // equal names keep root order
    EXPECT_EQ(apps[8].isAppStore, true);
    EXPECT_EQ(apps[8].bundleID, "zz.store");
    EXPECT_EQ(apps[4].bundleID, std::nullopt);
    EXPECT_EQ(apps[5].bundleID, std::nullopt);
    EXPECT_EQ(apps[4].version, std::nullopt);
}

TEST(Apps, RunningInstanceComparesStandardisedBundleLocations) {
    // The "." step here, the doubled slash and the trailing slash of first are all spellings of
    // /Applications/Editor.app. They match only after both sides are standardised.
    const InstalledApp editor{"/Applications/./Editor.app", "Editor", std::nullopt, std::nullopt, false};
    RunningApp bare{11, "Editor", "/Applications/Editor.app", std::nullopt};
    RunningApp first{12, "Editor", "/Applications/Editor.app", "/Applications//Editor.app/"};
    RunningApp second{13, "Editor", "/Applications/Editor.app", "/Applications/Editor.app"};
    // This path begins with the whole path of Editor.app, so it would match if the comparison were
    // by prefix.
    RunningApp other{14, "Editor2", "/Applications/Editor.app2", "/Applications/Editor.app2"};
    // Both first and second match, and the earlier one in the list is returned. The entry without
    // a bundle location is passed over although it comes before them.
    EXPECT_EQ(AppCatalog::runningInstance(editor, {bare, other, first, second}), first);
    // Without a bundle location nothing matches, even at the same path.
    EXPECT_EQ(AppCatalog::runningInstance(editor, {bare, other}), std::nullopt);
    EXPECT_EQ(AppCatalog::runningInstance(editor, {}), std::nullopt);
}

TEST(Apps, InstalledIdentifiersEnterBundlesToDepthSix) {
    TempTree tree;
    const std::string root = tree.folder("Applications");
    // The identifier is written in mixed case and expected in lower case, so callers can look it
    // up in the set without regard to how a bundle spells it.
    AppBundle{"ZZ.Acme.Writer"}.writeAt(root + "/Writer.app");
    AppBundle{"zz.acme.writer.share"}.writeAt(root + "/Writer.app/Contents/PlugIns/Share.appex");
    AppBundle{"zz.acme.helper"}.writeAt(root + "/Writer.app/Contents/XPCServices/Helper.xpc");
    // Depth counts path steps below the root: a, b, c, d, e and Six.app make six. The next bundle
    // has one folder more and stays out.
    AppBundle{"zz.depth.six"}.writeAt(root + "/a/b/c/d/e/Six.app");
    AppBundle{"zz.depth.seven"}.writeAt(root + "/a/b/c/d/e/f/Seven.app");
    AppBundle{"zz.hidden"}.writeAt(root + "/.Secret.app");
    // Bundles ending in .app, .appex and .xpc are counted, but this ending is not. The linked
    // folder after it is not entered, so zz.linked is missing from the expected set as well.
    AppBundle{"zz.plugin"}.writeAt(root + "/Thing.plugin");
    tree.link("Applications/Linked", tree.folder("elsewhere"));
    AppBundle{"zz.linked"}.writeAt(tree.path("elsewhere/Linked.app"));
    const std::set<std::string> expected = {"zz.acme.writer", "zz.acme.writer.share", "zz.acme.helper",
                                            "zz.depth.six"};
    EXPECT_EQ(AppCatalog::installedIdentifiers({root, tree.path("missing")}), expected);
}

TEST(Apps, IsInstalledMatchesAtDotBoundaries) {
    const std::set<std::string> installed = {"zz.acme.writer", "zz.other.mac.app"};
    const std::vector<Naming::InstalledBundle> registry = {{"zz.reg.tool", "/Apps/Tool.app"}};
    // An identifier counts as installed if it equals a known one, extends it after a dot
    // (zz.acme.writer.agent) or is its beginning up to a dot (zz.other.mac of zz.other.mac.app),
    // with case ignored. One letter more or less, as in writers and write, is no match.
    const std::pair<const char*, bool> cases[] = {
        {"zz.acme.writer", true}, {"ZZ.ACME.WRITER", true},   {"zz.acme.writer.agent", true},
        {"zz.other.mac", true},   {"zz.acme.writers", false}, {"zz.reg.tool", true},
        {"ZZ.Reg.Tool", true},    {"zz.none.x", false},       {"zz.acme.write", false},
    };
    for (const auto& [id, answer] : cases)
        EXPECT_EQ(AppCatalog::isInstalled(id, installed, registry), answer) << id;
}

TEST(Apps, OrphanedLeftoversFollowTheEntryRules) {
    SKIP_UNLESS_OWN_PROCESS();
    FakeHome home;
    const std::string lib = home.path("Library");
    AppBundle{"zz.keep.app"}.writeAt(home.path("Applications/Keeper.app"));
    AppBundle{"zz.ext.tool"}.writeAt(home.path("System-Applications/Tool.app"));
    AppBundle{"zz.ext.share"}.writeAt(home.path("System-Applications/Tool.app/Contents/PlugIns/Ext.appex"));

    // The sizes fix the order of the result: 16384 bytes come first and the 4096 bytes of the
    // saved state come last.
    home.file("Library/Containers/zz.acme.writer/data", 16384);
    home.file("Library/Saved Application State/zz.gone.app.savedState/window", 4096);
    // In this folder an entry needs the .savedState suffix to be considered, so this one is
    // missing from the result although its name looks like an identifier.
    home.file("Library/Saved Application State/zz.gone.nosuffix/window", 4096);
    // The cookie file and the folder below belong to the same identifier, which appears once in
    // the result.
    home.file("Library/HTTPStorages/zz.gone.web.binarycookies", 4096);
    home.file("Library/HTTPStorages/zz.gone.web/store", 8192);
    home.file("Library/WebKit/zz.gone.kit/store", 8192);
    // The first names fail as identifiers: no dot, only two parts, a space, an empty part or a
    // leading dot. Then come Apple's own in either case and one starting with "Group.". The rest
    // belong to something installed: equal to it, extending it, its beginning, the identifier of
    // an extension inside a bundle, or one known from the registry.
    for (const char* never :
         {"Writer", "zz.acme", "zz.acme has.space", "zz..acme.x", ".zz.acme.x", "com.apple.Notes",
          "COM.APPLE.Other", "Group.zz.acme.x", "zz.keep.app", "ZZ.KEEP.APP", "zz.keep.app.helper", "zz.keep",
          "zz.ext.share", "zz.registered.app"})
        home.file(std::string("Library/Application Support/") + never + "/data", 4096);
    // An empty folder has a fitting name but is not offered.
    home.folder("Library/Application Support/zz.empty.folder");
    home.file("elsewhere/big", 65536);
    // The link has a fitting name too, and its target is larger than the other entries. It must
    // not appear, neither as itself nor with the size of its target.
    home.link("Library/Containers/zz.link.app", home.path("elsewhere"));

    auto roots = AppCatalog::OrphanRoots{};
    // Library, application folders and registry are all set to test data, so the expected names
    // depend on this fixture.
    roots.library = lib;
    roots.applicationRoots = {home.path("Applications"), home.path("System-Applications")};
    roots.registry = std::vector<Naming::InstalledBundle>{{"zz.registered.app", "/Apps/Registered.app"}};

    const auto items = AppCatalog::orphanedLeftovers(roots);
    EXPECT_EQ(itemNames(items), (Names{"zz.acme.writer", "zz.gone.web", "zz.gone.kit", "zz.gone.app"}));
    // The suffix is gone from the name but stays in the identity and in the path to remove, which
    // must point at the real entry on disk.
    const CleanItem expected{lib + "/Saved Application State/zz.gone.app.savedState",
                             "zz.gone.app",
                             "Saved Application State",
                             4096,
                             CleanItem::Remove{lib + "/Saved Application State/zz.gone.app.savedState"},
                             std::nullopt,
                             std::nullopt};
    EXPECT_EQ(items.back(), expected);
    EXPECT_EQ(items.front().detail, "Containers");

    // Without Full Disk Access the Containers folder is not read; the other four still are.
    Privacy::setCachedForTesting(false);
    // zz.acme.writer lies in Containers alone, so it is the one name that disappears.
    EXPECT_EQ(itemNames(AppCatalog::orphanedLeftovers(roots)),
              (Names{"zz.gone.web", "zz.gone.kit", "zz.gone.app"}));
}

namespace {

// A home whose Library and a system Library hold what the leftover search must find or pass over, and
// two application folders: Writer and Writer Pro installed, and a second copy of Writer in the second.
struct LeftoverFixture {
    FakeHome home;
    AppCatalog::LeftoverRoots roots;

    LeftoverFixture() {
        roots.userLibrary = home.path("Library");
        roots.systemLibrary = home.path("System/Library");
        roots.applicationRoots = {home.path("Applications"), home.path("More Applications")};
        AppBundle{"zz.acme.writer"}.writeAt(home.path("Applications/Writer.app"));
        AppBundle{"zz.acme.writer.pro"}.writeAt(home.path("Applications/Writer Pro.app"));
        // The same identifier in other letters makes this a second copy of Writer, not a different
        // application.
        AppBundle{"ZZ.Acme.Writer"}.writeAt(home.path("More Applications/Writer.app"));
        // Matches and near misses stand side by side. For Writer, zz.acme.writerx goes on without
        // a dot, the zz.acme.writer.pro entries belong to another installed application, and the
        // entries named Writer under Preferences are not found, because that folder is not
        // searched by name.
        for (const char* entry : {"Library/Application Support/Writer",
                                  "Library/Application Support/x.zz.acme.writer.y",
                                  "Library/Application Support/zz.acme.writer.pro.helper",
                                  "Library/Application Support/BigWriter",
                                  "Library/Application Support/Xy",
                                  "Library/Application Support/AddressBook",
                                  "Library/Caches/ZZ.ACME.WRITER",
                                  "Library/Caches/zz.acme.writerx",
                                  "Library/Caches/a.b",
                                  "Library/Preferences/zz.acme.writer.plist",
                                  "Library/Preferences/zz.acme.writer.pro.plist",
                                  "Library/Preferences/Writer",
                                  "Library/Preferences/Big Writer",
                                  "Library/Preferences/Acme/Writer",
                                  "Library/Preferences/ByHost/zz.acme.writer.0F1E.plist",
                                  "Library/Group Containers/TEAM1.zz.acme.writer",
                                  "Library/Group Containers/TEAM2.zz.acme.writer.pro",
                                  "Library/Containers/zz.acme.writer.share",
                                  "Library/Saved Application State/zz.acme.writer.savedState",
                                  "Library/Logs/big writer",
                                  "System/Library/Application Support/Acme/Other",
                                  "System/Library/Application Support/Acme/Writer",
                                  "System/Library/LaunchDaemons/zz.acme.writer.helper.plist",
                                  "System/Library/Logs/Writer"})
            home.file(entry, 4096);
        // Sizes that order the finds of both Libraries together.
        home.file("Library/Caches/zz.acme.writer/data", 5 * 4096);
        // The loop above already wrote this path and the next with 4096 bytes. These calls must
        // come after it, so that 12288 and 8192 are the sizes that remain.
        home.file("System/Library/Application Support/Acme/Writer", 3 * 4096);
        home.file("Library/Preferences/ByHost/zz.acme.writer.0F1E.plist", 2 * 4096);
        // A link is offered as itself (it measures 0), its target never.
        home.file("outside/Writer/data", 64 * 4096);
        // If the link were followed, its 256 KiB target would become the largest find and break
        // the order checked in the sorting test.
        home.link("Library/Logs/zz.acme.writer", home.path("outside/Writer"));
        // A vendor folder that is a link to a folder outside the Library is never listed through.
        home.link("Library/Caches/Acme", home.path("outside"));
        // A vendor entry that is a FIFO is not opened as a folder, and does not hang the search.
        home.tree().fifo("Library/Logs/Acme");
    }

    // Cuts the home folder and the slash after it from each identity, so the expected tables can
    // use relative paths. This relies on both Libraries lying inside the fake home.
    [[nodiscard]] std::vector<std::string> found(const InstalledApp& app) const {
        std::vector<std::string> out;
        for (const auto& item : AppCatalog::leftovers(app, roots))
            out.push_back(item.id.substr(home.root().size() + 1));
        return out;
    }
};

// Version, App Store flag and dates keep their defaults; the cases below differ in location, name
// and identifier.
InstalledApp searched(const std::string& url, const std::string& name, std::optional<std::string> id) {
    return InstalledApp{url, name, std::move(id)};
}

// Sorting both sides makes the order in the tables irrelevant, while an entry reported twice still
// makes the comparison fail, which a set would hide.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace

TEST(Leftovers, EveryRuleOfTheSearchAsOneTable) {
    SKIP_UNLESS_OWN_PROCESS();
    LeftoverFixture f;
    const std::string writer = f.home.path("Applications/Writer.app");
    const std::string copy = f.home.path("More Applications/Writer.app");
    // What the name alone finds. The cases whose identifier holds a slash or is ".." expect this
    // same list, so a malformed identifier counts as none and cannot lead the search to another
    // folder. Acme/Writer is missing because the vendor comes from the identifier here.
    const Names writerNoId = {"Library/Application Support/Writer", "System/Library/Logs/Writer"};
    struct Case {
        const char* what;
        InstalledApp app;
        Names expected; // in any order
    };
    // The first case is used again after the loop, so it must stay at index 0.
    const Case cases[] = {
        {"Writer",
         searched(writer, "Writer", "zz.acme.writer"),
         {"Library/Application Support/Writer", "Library/Application Support/x.zz.acme.writer.y",
          "Library/Caches/zz.acme.writer", "Library/Caches/ZZ.ACME.WRITER",
          "Library/Preferences/zz.acme.writer.plist", "Library/Preferences/ByHost/zz.acme.writer.0F1E.plist",
          "Library/Group Containers/TEAM1.zz.acme.writer", "Library/Containers/zz.acme.writer.share",
          "Library/Saved Application State/zz.acme.writer.savedState", "Library/Logs/zz.acme.writer",
          "System/Library/Application Support/Acme/Writer",
          "System/Library/LaunchDaemons/zz.acme.writer.helper.plist", "System/Library/Logs/Writer"}},
        // The registry answers with the first copy, so what is named exactly after the identifier once its
        // suffix is gone belongs to that one; what equals the identifier is still offered.
        {"the second copy",
         searched(copy, "Writer", "ZZ.Acme.Writer"),
         {"Library/Application Support/Writer", "Library/Application Support/x.zz.acme.writer.y",
          "Library/Caches/zz.acme.writer", "Library/Caches/ZZ.ACME.WRITER",
          "Library/Preferences/ByHost/zz.acme.writer.0F1E.plist",
          "Library/Group Containers/TEAM1.zz.acme.writer", "Library/Containers/zz.acme.writer.share",
          "Library/Logs/zz.acme.writer", "System/Library/Application Support/Acme/Writer",
          "System/Library/LaunchDaemons/zz.acme.writer.helper.plist", "System/Library/Logs/Writer"}},
        {"Writer Pro, whose identifier extends Writer's",
         searched(f.home.path("Applications/Writer Pro.app"), "Writer Pro", "zz.acme.writer.pro"),
         {"Library/Application Support/zz.acme.writer.pro.helper",
          "Library/Preferences/zz.acme.writer.pro.plist",
          "Library/Group Containers/TEAM2.zz.acme.writer.pro"}},
        {"by the name with and without its spaces, never in a row not matched by name",
         searched("/Applications/Big Writer.app", "Big Writer", std::nullopt),
         {"Library/Application Support/BigWriter", "Library/Logs/big writer"}},
        {"a two-letter name and a short identifier", searched("/Applications/Xy.app", "Xy", "a.b"), {}},
        {"the vendor folder through the short name",
         searched("/Applications/Acme Writer.app", "Acme Writer", "zz.acme.writer"),
         {"Library/Application Support/x.zz.acme.writer.y", "Library/Caches/zz.acme.writer",
          "Library/Caches/ZZ.ACME.WRITER", "Library/Preferences/ByHost/zz.acme.writer.0F1E.plist",
          "Library/Group Containers/TEAM1.zz.acme.writer", "Library/Containers/zz.acme.writer.share",
          "Library/Logs/zz.acme.writer", "System/Library/Application Support/Acme/Writer",
          "System/Library/LaunchDaemons/zz.acme.writer.helper.plist"}},
        {"without an identifier", searched(writer, "Writer", std::nullopt), writerNoId},
        {"an identifier holding \"/\"", searched(writer, "Writer", "zz.acme/../../outside.writer"),
         writerNoId},
        {"an identifier \"..\"", searched(writer, "Writer", ".."), writerNoId},
        {"a name \"..\"", searched(writer, "..", std::nullopt), {}},
        {"refused by the guard", searched("/Applications/AddressBook.app", "AddressBook", std::nullopt), {}},
        {"no leftovers", searched("/Applications/Nothing.app", "Nothing", "zz.none.nothing"), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sorted(f.found(c.app)), sorted(c.expected)) << c.what;

    // Without Full Disk Access the guarded folders are not read at all.
    Privacy::setCachedForTesting(false);
    Names gated;
    // The expected list is derived from the first case by dropping the two guarded folders of the
    // user's Library, which leaves 11 of its 13 entries. The trailing slashes make the prefixes
    // match whole folder names.
    for (const auto& entry : cases[0].expected)
        if (!std::string_view(entry).starts_with("Library/Containers/") &&
            !std::string_view(entry).starts_with("Library/Group Containers/"))
            gated.push_back(entry);
    EXPECT_EQ(sorted(f.found(cases[0].app)), sorted(gated));
}

TEST(Leftovers, ItemsOfBothLibrariesSortLargestFirst) {
    SKIP_UNLESS_OWN_PROCESS();
    LeftoverFixture f;
    const auto items = AppCatalog::leftovers(
        searched(f.home.path("Applications/Writer.app"), "Writer", "zz.acme.writer"), f.roots);
    // Stops the test before the fixed indexes below could read past the end of a short result.
    ASSERT_GE(items.size(), 4u);
    const std::string lib = f.home.path("Library");
    // The three enlarged entries lead in the order 20480, 12288 and 8192 bytes. The first and
    // third lie in the user's Library and the second in the system one, so the two result lists
    // must have been sorted together.
    EXPECT_EQ(items[0].id, lib + "/Caches/zz.acme.writer");
    EXPECT_EQ(items[1].id, f.home.path("System/Library/Application Support/Acme/Writer"));
    const std::string byHost = lib + "/Preferences/ByHost/zz.acme.writer.0F1E.plist";
    // The name is the folder directly under Library, even for an entry deeper down in ByHost, and
    // the detail shortens the home folder to "~".
    const CleanItem expected{byHost,
                             "Preferences",
                             "~/Library/Preferences/ByHost/zz.acme.writer.0F1E.plist",
                             2 * 4096,
                             CleanItem::Remove{byHost},
                             std::nullopt,
                             std::nullopt};
    EXPECT_EQ(items[2], expected);
    EXPECT_EQ(items[1].name, "Application Support");
    // Equal neighbours are allowed, because the files not enlarged by the fixture share the size
    // of 4096 bytes.
    for (std::size_t i = 1; i < items.size(); ++i)
        EXPECT_GE(items[i - 1].size, items[i].size);
    EXPECT_EQ(items.back().id, lib + "/Logs/zz.acme.writer"); // the link measures 0
    EXPECT_EQ(items.back().size, 0);
}

TEST(Leftovers, AVendorFolderSwappedForALinkIsNeverListedThrough) {
    SKIP_UNLESS_OWN_PROCESS();
    // The vendor folder keeps trading places with a link to a folder outside that holds "Writer".
    LeftoverFixture f;
    f.home.file("System/Library/Application Support/Elsewhere/Writer/data", 4096);
    f.home.link("System/Library/Application Support/AcmeLink",
                f.home.path("System/Library/Application Support/Elsewhere"));
    // With Writer removed from the real vendor folder, the path checked below can exist only while
    // the link stands in its place. Any find of it therefore went through the link.
    std::filesystem::remove(f.home.path("System/Library/Application Support/Acme/Writer"));
    const auto app = searched(f.home.path("Applications/Writer.app"), "Writer", "zz.acme.writer");
    const std::string through = f.home.path("System/Library/Application Support/Acme/Writer");
    Swapper swapper(f.home.path("System/Library/Application Support/Acme"),
                    f.home.path("System/Library/Application Support/AcmeLink"));
    int leaks = 0;
    // Many searches are needed, because a swap has to fall between looking at the vendor folder
    // and listing it for a leak to show.
    for (int i = 0; i < 2000; ++i)
        for (const auto& item : AppCatalog::leftovers(app, f.roots))
            if (item.id == through) ++leaks;
    // Without enough swaps the absence of leaks would prove nothing, so the test also demands that
    // the folder really kept changing.
    EXPECT_GT(swapper.swaps(), 100);
    EXPECT_EQ(leaks, 0);
}
