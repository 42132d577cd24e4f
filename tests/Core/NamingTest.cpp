/*
 * Runs tables of folder names, letter cases and bundle lists through the free functions of Naming
 * and compares the display names that come out. Resolution takes the list of installed bundles as
 * an argument, so its cases work on the two fixed lists below and not on the machine's own
 * applications. The last test is the one that touches the disk: it builds bundles in a temporary
 * tree and reads them back with listInstalled.
 */
#include "Core/Naming.h"

#include "support/AppBundle.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

namespace Naming {
// GoogleTest finds this overload through argument-dependent lookup, so it has to stay in the
// namespace of Resolved. A failed comparison then prints the three fields, with "-" for an absent
// one, instead of raw bytes.
void PrintTo(const Resolved& r, std::ostream* os) {
    *os << "{" << r.name << ", " << r.subtitle.value_or("-") << ", " << r.appURL.value_or("-") << "}";
}
} // namespace Naming

using Naming::InstalledBundle;
using Naming::Resolved;

namespace {

// The identifiers are in lower case although folders also arrive in mixed case:
// "com.apple.dt.Xcode" has to find "com.apple.dt.xcode".
const std::vector<InstalledBundle> apps = {
    {"com.vendor.editor", "/Apps/Editor.app"},      {"zz.acme.writer", "/Apps/Writer.app"},
    {"com.apple.dt.xcode", "/Apps/Xcode-beta.app"}, {"org.small.tool", "/Apps/ED.app"},
    {"fr.éditeur.suite", "/Apps/Suite.app"},        {"io.studio.main", "/Apps/Studio Pro.app"},
};
const std::vector<InstalledBundle> none;

struct Case {
    const char* folder;
    // Points at one of the two lists above, so the same folder can be tried with and without an
    // installed match.
    const std::vector<InstalledBundle>* installed;
    Resolved expected;
};

} // namespace

// "com.vendor.updater.agent" shows both ways. With com.vendor.editor installed the shared vendor
// gives "Editor", and the pieces after it become the subtitle "updater agent". With nothing
// installed the first piece is dropped and the rest is prettified to "Vendor Updater Agent".
TEST(Naming, ResolvesEveryRuleInOrder) {
    const std::optional<std::string> no;
    const Case cases[] = {
        // Plain names (rule B).
        {"CloudKit", &apps, {"iCloud", no, no}},
        {"cloudkit", &apps, {"cloudkit", no, no}}, // keys match exactly
        {"Unknown", &apps, {"Unknown", no, no}},
        {"Vendor Software", &apps, {"Editor", no, "/Apps/Editor.app"}},
        {"ed", &apps, {"ED", no, "/Apps/ED.app"}}, // too short for a vendor, matches the bundle name
        {"studio pro", &apps, {"Studio Pro", no, "/Apps/Studio Pro.app"}},
        {"homebrew.redis", &apps, {"homebrew.redis", no, no}}, // two pieces are never reverse-DNS
        {"My Tool.x.y", &apps, {"My Tool.x.y", no, no}},       // a space rules reverse-DNS out
        // Reverse-DNS names (rule A).
        {"zz.acme.writer", &apps, {"Writer", no, "/Apps/Writer.app"}},
        {"zz.acme.writer.agent", &apps, {"Writer", "agent", "/Apps/Writer.app"}},
        {"ZZ.Acme.Writer", &apps, {"Writer", no, "/Apps/Writer.app"}},
        {"com.apple.dt.Xcode",
         &apps,
         {"Xcode-beta", no, "/Apps/Xcode-beta.app"}}, // registry before the table
        {"com.apple.dt.Xcode", &none, {"Xcode", "Componente de macOS", no}},
        {"com.apple.amsengagementd", &none, {"App Store", "Componente de macOS", no}},
        {"com.apple.iTunes", &none, {"Música", "Componente de macOS", no}}, // table before prettifying
        {"com.apple.SafariBookmarksSyncAgent",
         &none,
         {"Safari Bookmarks Sync Agent", "Componente de macOS", no}},
        {"COM.APPLE.x.fooBar", &none, {"Foo Bar", "Componente de macOS", no}},
        {"homebrew.mxcl.redis", &apps, {"redis", "Servicio de Homebrew", no}},
        {"Homebrew.mxcl.redis", &none, {"Mxcl Redis", no, no}}, // "homebrew" only in lower case
        {"com.vendor.updater.agent", &apps, {"Editor", "updater agent", "/Apps/Editor.app"}},
        {"com.vendor.updater.agent", &none, {"Vendor Updater Agent", no, no}},
        {"com.ÉDITEUR.outil", &apps, {"Suite", "outil", "/Apps/Suite.app"}},
        {"com.ÉDITEUR.outilMain", &none, {"Éditeur Outil Main", no, no}},
        {"net.acme.x.", &none, {"Acme X", no, no}}, // empty pieces dropped
        {"a..b.c", &none, {"B C", no, no}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Naming::resolve(c.folder, *c.installed), c.expected) << c.folder;
}

// A space goes in where an upper-case letter follows a lower-case one, and the first letter is
// raised. "SiriTTS" has one such place, between "i" and "T"; "XMLParser" has none, as "L" and "P"
// are both upper case.
TEST(Naming, PrettifiesByCharacterCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"iCloudDrive", "I Cloud Drive"},
        {"SiriTTS", "Siri TTS"},
        {"XMLParser", "XMLParser"},
        {"softwareupdated", "Softwareupdated"},
        {"", ""},
        {"version2Beta", "Version2Beta"}, // digits neither give nor take a space
        {"éClair", "É Clair"},
        {"e\u0301Clair", "E\u0301 Clair"}, // a mark belongs to the letter before it
        {"straßeHaus", "Straße Haus"},
        {"ßtraße", "SStraße"}, // upper-casing may give more than one character
        {"σΣ", "Σ Σ"},
        {"жЖук", "Ж Жук"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Naming::prettify(in), out) << in;
}

// A mapping may change the length: "straße" has six letters and "STRASSE" seven. Capitalizing also
// lowers the rest of each word, hence "Éditeur" from "éDITEUR". The stray byte comes back as the
// three bytes of U+FFFD.
TEST(Naming, CaseMappingsAreUnicodeAware) {
    EXPECT_EQ(Naming::lowercased("ÀÉÎ.ΣΟΦΙΑ.Ärger"), "àéî.σοφια.ärger");
    EXPECT_EQ(Naming::uppercased("straße"), "STRASSE");
    EXPECT_EQ(Naming::capitalized("éDITEUR"), "Éditeur");
    EXPECT_EQ(Naming::capitalized("acme corp"), "Acme Corp");
    // Invalid UTF-8 does not stop the mapping.
    EXPECT_EQ(Naming::lowercased("AB\xff"), "ab\xef\xbf\xbd");
}

// The cut is made at the last dash, and only if at least twenty letters and nothing else follow
// it. Nineteen letters, or nineteen and a digit, leave the name whole, while "My-Tool-" with
// twenty keeps its first dash.
TEST(Naming, DerivedDataNameDropsTheHashSuffix) {
    const std::string twenty = "abcdefghijklmnopqrst";
    const std::pair<std::string, std::string> cases[] = {
        {"MyApp-" + twenty + "uvwxyzab", "MyApp"},
        {"My-Tool-" + twenty, "My-Tool"},
        {"MyApp-abc", "MyApp-abc"},
        {"MyApp-" + twenty.substr(0, 19) + "1", "MyApp-" + twenty.substr(0, 19) + "1"},
        {"MyApp-" + twenty.substr(0, 19), "MyApp-" + twenty.substr(0, 19)},
        {"NoDash", "NoDash"},
        {"Ωmega-αβγδεζηθικλμνξοπρστυ", "Ωmega"},            // letters of any script
        {"App-" + twenty.substr(0, 19) + "e\u0301", "App"}, // 20 characters, 21 code points
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Naming::derivedDataName(in), out) << in;
    // Ten decomposed letters are twenty code points but only ten characters.
    std::string tenDecomposed = "App-";
    for (int i = 0; i < 10; ++i)
        tenDecomposed += "e\u0301";
    EXPECT_EQ(Naming::derivedDataName(tenDecomposed), tenDecomposed);
}

TEST(Naming, InstalledListReadsBundlesDirectlyInTheRoots) {
    TempTree tree;
    AppBundle{.identifier = "ZZ.Acme.Writer"}.writeAt(tree.path("a/Writer.app"));
    AppBundle{.identifier = "zz.acme.binary", .format = PlistFormat::binary}.writeAt(
        tree.path("a/Binary.app"));
    // This bundle and the next two are expected to be missing from the result: one is built with
    // the defaults, one has its extension in capitals and one lies a folder deeper than the root.
    AppBundle{}.writeAt(tree.path("a/NoIdentifier.app"));
    AppBundle{.identifier = "zz.acme.upper"}.writeAt(tree.path("a/Upper.APP"));
    AppBundle{.identifier = "zz.acme.nested"}.writeAt(tree.path("a/Folder/Nested.app"));
    AppBundle{.identifier = "zz.acme.second"}.writeAt(tree.path("b/Second.app"));
    // Roots keep the order of the argument, and the missing one adds nothing. Binary stands before
    // Writer although it was written second, and "ZZ.Acme.Writer" comes back in lower case.
    const std::vector<InstalledBundle> expected = {
        {"zz.acme.binary", tree.path("a/Binary.app")},
        {"zz.acme.writer", tree.path("a/Writer.app")},
        {"zz.acme.second", tree.path("b/Second.app")},
    };
    EXPECT_EQ(Naming::listInstalled({tree.path("a"), tree.path("missing"), tree.path("b")}), expected);
}
