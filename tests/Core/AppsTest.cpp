#include "Core/Apps.h"

#include "Core/Privacy.h"
#include "support/AppBundle.h"
#include "support/FakeHome.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;
using Names = std::vector<std::string>;

namespace {

// Arrays that each hold the next one twice: a few hundred bytes that expand to 2^40 nodes.
std::string sharedContainerBomb() {
    constexpr int levels = 40;
    std::string b = "bplist00";
    std::vector<uint8_t> offsets;
    for (int i = 0; i < levels; ++i) {
        offsets.push_back(uint8_t(b.size()));
        b += char(0xA2);
        b += char(i + 1);
        b += char(i + 1);
    }
    offsets.push_back(uint8_t(b.size()));
    b += char(0xA0);
    const size_t table = b.size();
    for (auto o : offsets)
        b += char(o);
    std::string trailer(32, '\0');
    trailer[6] = 1; // offset size
    trailer[7] = 1; // reference size
    trailer[15] = char(offsets.size());
    trailer[31] = char(table);
    return b + trailer;
}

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
        const std::string bundle = tree.path(format == PlistFormat::xml ? "Xml.app" : "Binary.app");
        // Equal strings may be shared by the binary writer; that is not a shared container.
        AppBundle{"zz.acme.writer", "Writer", "Writer", "2.1", format}.writeAt(bundle);
        const BundleInfo expected{"zz.acme.writer", "Writer", "Writer", "2.1"};
        EXPECT_EQ(AppCatalog::readBundle(bundle), expected);
        EXPECT_EQ(AppCatalog::bundleIdentifier(bundle), "zz.acme.writer");
    }
}

TEST(Apps, UnsafeOrCorruptInfoPlistGivesNoIdentifier) {
    TempTree tree;
    const std::string valid = plistBytes({{"CFBundleIdentifier", "zz.acme.ok"}}, PlistFormat::xml);
    const std::string validBinary = plistBytes({{"CFBundleIdentifier", "zz.acme.ok"}}, PlistFormat::binary);

    tree.fifo("Fifo.app/Contents/Info.plist");
    tree.folder("Folder.app/Contents/Info.plist");
    tree.write("Target.plist", valid);
    tree.link("Link.app/Contents/Info.plist", tree.path("Target.plist"));
    tree.write("Large.app/Contents/Info.plist",
               valid + std::string(size_t(AppCatalog::maxInfoPlistBytes), ' '));
    tree.write("Corrupt.app/Contents/Info.plist", "<plist><dict><key>CFBundleIdentifier</key><string>zz");
    tree.write("Garbage.app/Contents/Info.plist", std::string("\x00\xff\x13 not a plist", 15));
    tree.write("Truncated.app/Contents/Info.plist", validBinary.substr(0, validBinary.size() - 5));
    tree.write("Nested.app/Contents/Info.plist", deeplyNestedXml(200'000));
    tree.write("Bomb.app/Contents/Info.plist", sharedContainerBomb());
    tree.write("Array.app/Contents/Info.plist", "<plist><array><string>zz.acme.ok</string></array></plist>");
    tree.write("Number.app/Contents/Info.plist",
               "<plist><dict><key>CFBundleIdentifier</key><integer>7</integer></dict></plist>");
    tree.write("Empty.app/Contents/Info.plist", "");
    tree.folder("NoPlist.app/Contents");

    for (const char* name : {"Fifo", "Folder", "Link", "Large", "Corrupt", "Garbage", "Truncated", "Nested",
                             "Bomb", "Array", "Number", "Empty", "NoPlist"}) {
        const std::string path = tree.path(std::string(name) + ".app");
        EXPECT_EQ(AppCatalog::readBundle(path), BundleInfo{}) << name; // opened, nothing declared
        EXPECT_EQ(AppCatalog::bundleIdentifier(path), std::nullopt) << name;
    }
    tree.write("File.app", "not a folder");
    EXPECT_EQ(AppCatalog::readBundle(tree.path("File.app")), std::nullopt);
    EXPECT_EQ(AppCatalog::readBundle(tree.path("Missing.app")), std::nullopt);
}

TEST(Apps, LoadWalksTwoLevelsAndSortsByName) {
    TempTree tree;
    const std::string a = tree.folder("a"), b = tree.folder("b");
    AppBundle{"com.apple.Safari", "", "", "17.1"}.writeAt(a + "/Safari.app");
    AppBundle{"zz.inner"}.writeAt(a + "/Safari.app/Contents/Inner.app"); // inside a bundle
    AppBundle{"com.apple.Terminal"}.writeAt(a + "/Utilities/Terminal.app");
    AppBundle{"zz.deep"}.writeAt(a + "/Deep/Deeper/Hidden.app");
    AppBundle{"zz.upper"}.writeAt(a + "/Editor.APP");
    AppBundle{"zz.hidden"}.writeAt(a + "/.Secret.app");
    tree.link("a/Linked.app", a + "/Safari.app");
    AppBundle{"zz.editor", "Editor"}.writeAt(a + "/My Editor.app");
    tree.write("a/Plain.app", "a plain file");
    tree.folder("a/NoInfo.app");
    AppBundle{"zz.store", "", "", "", PlistFormat::binary, true}.writeAt(a + "/Store.app");
    for (const char* n : {"zeta", "Alpha", "Éclair", "beta"})
        AppBundle{}.writeAt(a + "/" + n + ".app");
    AppBundle{"com.apple.Safari"}.writeAt(b + "/Safari.app");
    const auto used = Clock::time_point(1'700'000'000s);
    setDates(a + "/Safari.app", used);

    const auto apps = AppCatalog::load({a, tree.path("missing"), b});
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

TEST(Apps, InstalledIdentifiersEnterBundlesToDepthSix) {
    TempTree tree;
    const std::string root = tree.folder("Applications");
    AppBundle{"ZZ.Acme.Writer"}.writeAt(root + "/Writer.app");
    AppBundle{"zz.acme.writer.share"}.writeAt(root + "/Writer.app/Contents/PlugIns/Share.appex");
    AppBundle{"zz.acme.helper"}.writeAt(root + "/Writer.app/Contents/XPCServices/Helper.xpc");
    AppBundle{"zz.depth.six"}.writeAt(root + "/a/b/c/d/e/Six.app");
    AppBundle{"zz.depth.seven"}.writeAt(root + "/a/b/c/d/e/f/Seven.app");
    AppBundle{"zz.hidden"}.writeAt(root + "/.Secret.app");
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
    const std::pair<const char*, bool> cases[] = {
        {"zz.acme.writer", true}, {"ZZ.ACME.WRITER", true},   {"zz.acme.writer.agent", true},
        {"zz.other.mac", true},   {"zz.acme.writers", false}, {"zz.reg.tool", true},
        {"ZZ.Reg.Tool", true},    {"zz.none.x", false},       {"zz.acme.write", false},
    };
    for (const auto& [id, answer] : cases)
        EXPECT_EQ(AppCatalog::isInstalled(id, installed, registry), answer) << id;
}

TEST(Apps, OrphanedLeftoversFollowTheEntryRules) {
    FakeHome home;
    const std::string lib = home.path("Library");
    AppBundle{"zz.keep.app"}.writeAt(home.path("Applications/Keeper.app"));
    AppBundle{"zz.ext.tool"}.writeAt(home.path("System-Applications/Tool.app"));
    AppBundle{"zz.ext.share"}.writeAt(home.path("System-Applications/Tool.app/Contents/PlugIns/Ext.appex"));

    home.file("Library/Containers/zz.acme.writer/data", 16384);
    home.file("Library/Saved Application State/zz.gone.app.savedState/window", 4096);
    home.file("Library/Saved Application State/zz.gone.nosuffix/window", 4096);
    home.file("Library/HTTPStorages/zz.gone.web.binarycookies", 4096);
    home.file("Library/HTTPStorages/zz.gone.web/store", 8192);
    home.file("Library/WebKit/zz.gone.kit/store", 8192);
    for (const char* never :
         {"Writer", "zz.acme", "zz.acme has.space", "zz..acme.x", ".zz.acme.x", "com.apple.Notes",
          "COM.APPLE.Other", "Group.zz.acme.x", "zz.keep.app", "ZZ.KEEP.APP", "zz.keep.app.helper", "zz.keep",
          "zz.ext.share", "zz.registered.app"})
        home.file(std::string("Library/Application Support/") + never + "/data", 4096);
    home.folder("Library/Application Support/zz.empty.folder");
    home.file("elsewhere/big", 65536);
    home.link("Library/Containers/zz.link.app", home.path("elsewhere"));

    auto roots = AppCatalog::OrphanRoots{};
    roots.library = lib;
    roots.applicationRoots = {home.path("Applications"), home.path("System-Applications")};
    roots.registry = std::vector<Naming::InstalledBundle>{{"zz.registered.app", "/Apps/Registered.app"}};

    const auto items = AppCatalog::orphanedLeftovers(roots);
    EXPECT_EQ(itemNames(items), (Names{"zz.acme.writer", "zz.gone.web", "zz.gone.kit", "zz.gone.app"}));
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
    EXPECT_EQ(itemNames(AppCatalog::orphanedLeftovers(roots)),
              (Names{"zz.gone.web", "zz.gone.kit", "zz.gone.app"}));
}
