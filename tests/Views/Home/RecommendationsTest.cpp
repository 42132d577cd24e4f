// The home pane's recommendations, built from plain values and from the models.
#include "Views/Home/Recommendations.h"
#include "App/Models/AppState.h"
#include "App/Models/Services.h"
#include "Core/Format.h"
#include "support/CleanFakes.h"
#include "support/QtWait.h"
#include "support/SizeTreeBuilder.h"

#include <atomic>
#include <gtest/gtest.h>

// Texts in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

using namespace std::chrono;
using Clock = system_clock;

// A fixed instant keeps phrases such as "hace 6 meses" the same whatever day the tests run.
const Clock::time_point now = Clock::from_time_t(1'750'000'000); // mid-June 2025

// A category that is not selected by default and so may be recommended. Its own scan finds
// nothing; tests that build the input by hand supply the items separately.
CleanCategory optional(const std::string& id, std::optional<std::string> caution = std::nullopt) {
    auto category = fakeCategory(id, false, std::vector<CleanItem>{});
    category.title = "Título " + id;
    category.subtitle = "Subtítulo " + id;
    category.caution = std::move(caution);
    return category;
}

// Differs from optional() only in being selected by default, which is what keeps a category out of
// the recommendations.
CleanCategory safe(const std::string& id) {
    auto category = optional(id);
    category.selectedByDefault = true;
    return category;
}

// An empty size means not measured yet, and an empty lastUsed means never opened.
InstalledApp app(const std::string& name, std::optional<int64_t> size,
                 std::optional<Clock::time_point> lastUsed = std::nullopt) {
    InstalledApp a;
    a.url = "/Applications/" + name + ".app";
    a.name = name;
    a.size = size;
    a.lastUsed = lastUsed;
    return a;
}

// The neutral starting point: with the map already made and nothing else filled in, build()
// returns an empty list. Each test then adds only what it is about.
Recommendations::Input input() {
    Recommendations::Input in;
    in.now = now;
    in.locale = "es_ES";
    in.hasMap = true;
    return in;
}

std::vector<QString> ids(const std::vector<Recommendation>& list) {
    std::vector<QString> out;
    for (const auto& r : list)
        out.push_back(r.id);
    return out;
}

// The pointer leads into the given list, so it is valid only until that list is changed or
// assigned again. It is null when the id is absent.
const Recommendation* find(const std::vector<Recommendation>& list, const QString& id) {
    for (const auto& r : list)
        if (r.id == id) return &r;
    return nullptr;
}

QString bytes(int64_t n) {
    return QString::fromStdString(Bytes::string(n));
}

} // namespace

// The two limits differ in kind: the disk must be above 0.9, while a category counts from exactly
// 50 MiB, 50 × 1024 × 1024 = 52,428,800 bytes.
TEST(Recommendations, ThresholdsOfTheDiskAndTheCategories) {
    struct Case {
        const char* name;
        double fraction;
        bool defaultSelected;
        int64_t size;
        std::vector<QString> expected;
    };
    const Case cases[] = {
        {"exactly 0.9 is not full", 0.9, false, 0, {}},
        {"above 0.9 is full", 0.9000001, false, 0, {"full"}},
        {"50 MiB is recommended", 0.5, false, 52'428'800, {"big"}},
        {"a byte less is not", 0.5, false, 52'428'799, {}},
        {"a safe category never is", 0.5, true, 10'000'000'000, {}},
        {"full first, then the category", 0.95, false, 52'428'800, {"full", "big"}},
    };
    for (const auto& c : cases) {
        auto in = input();
        in.diskFraction = c.fraction;
        auto category = optional("big");
        category.selectedByDefault = c.defaultSelected;
        // A size of 0 stands for a category where nothing was found, not for one holding an empty
        // file.
        in.found.push_back(
            {category, c.size ? std::vector<CleanItem>{fileItem("/h/a", c.size)} : std::vector<CleanItem>{}});
        EXPECT_EQ(ids(Recommendations::build(in, {})), c.expected) << c.name;
    }
}

// Items are named by the last part of their path, largest first, and those past the third are only
// counted. The text ends with the category's caution or, without one, its subtitle.
TEST(Recommendations, CategoryDetailNamesTheThreeLargestAndTheRest) {
    // Large enough for each case to pass the 50 MiB limit: the smallest total here is 500 MB.
    const int64_t mb = 100'000'000;
    struct Case {
        const char* name;
        std::optional<std::string> caution;
        std::vector<CleanItem> items;
        QString expected;
    };
    const Case cases[] = {
        {"three items, caution",
         "Cuidado.",
         {fileItem("/h/a", 1 * mb), fileItem("/h/b", 3 * mb), fileItem("/h/c", 2 * mb)},
         "b (" + bytes(3 * mb) + "), c (" + bytes(2 * mb) + "), a (" + bytes(mb) + "). Cuidado."},
        {"four items, equal sizes keep list order, subtitle without caution",
         std::nullopt,
         {fileItem("/h/a", mb), fileItem("/h/b", mb), fileItem("/h/c", 2 * mb), fileItem("/h/d", mb)},
         "c (" + bytes(2 * mb) + "), a (" + bytes(mb) + "), b (" + bytes(mb) + ") y 1 más. Subtítulo big"},
        {"six items",
         "Ojo.",
         {fileItem("/h/a", mb), fileItem("/h/b", mb), fileItem("/h/c", mb), fileItem("/h/d", mb),
          fileItem("/h/e", mb), fileItem("/h/f", mb)},
         "a (" + bytes(mb) + "), b (" + bytes(mb) + "), c (" + bytes(mb) + ") y 3 más. Ojo."},
    };
    for (const auto& c : cases) {
        auto in = input();
        in.found.push_back({optional("big", c.caution), c.items});
        const auto list = Recommendations::build(in, {});
        // Has to stop the test on failure, since the lines below index the first element.
        ASSERT_EQ(list.size(), 1u) << c.name;
        EXPECT_EQ(list[0].detail, c.expected) << c.name;
        EXPECT_EQ(list[0].title, "Título big");
        EXPECT_EQ(list[0].action, "Revisar");
    }
}

// All unused applications share one recommendation. Its size is the sum of theirs, 1 + 4 + 3 + 2 =
// 10 in the last case, and stays empty until sizes are loaded. The 200 days are a little over six
// and a half months, of which the phrase counts the six full ones.
TEST(Recommendations, UnusedApplications) {
    const auto longAgo = now - hours(24 * 200);
    struct Case {
        const char* name;
        std::vector<InstalledApp> apps;
        bool sizesLoaded;
        QString title;
        QString detail;
        std::optional<int64_t> size;
    };
    const Case cases[] = {
        {"one, never opened, sizes still measured",
         {app("Uno", std::nullopt)},
         false,
         "1 app sin usar",
         "Uno (nunca abierta)",
         std::nullopt},
        {"two, largest first, an unmeasured size counts 0",
         {app("Uno", std::nullopt), app("Dos", 5000, longAgo)},
         true,
         "2 apps sin usar",
         "Dos (abierta hace 6 meses), Uno (nunca abierta)",
         5000},
        {"four: three named and one more",
         {app("A", 1), app("B", 4), app("C", 3), app("D", 2)},
         true,
         "4 apps sin usar",
         "B (nunca abierta), C (nunca abierta), D (nunca abierta) y 1 más",
         10},
    };
    for (const auto& c : cases) {
        auto in = input();
        in.unused = c.apps;
        in.sizesLoaded = c.sizesLoaded;
        const auto list = Recommendations::build(in, {});
        ASSERT_EQ(list.size(), 1u) << c.name;
        EXPECT_EQ(list[0].id, "apps");
        EXPECT_EQ(list[0].title, c.title) << c.name;
        EXPECT_EQ(list[0].detail, c.detail) << c.name;
        EXPECT_EQ(list[0].size, c.size) << c.name;
    }
    // The other sources are silent in the neutral input, so an empty list shows that no
    // applications means no row, not a row counting zero.
    EXPECT_TRUE(Recommendations::build(input(), {}).empty()) << "no unused application, map made";
}

// Recommendations without a size come first, in the order they were added, and the sized ones
// follow from largest to smallest. small and tie both hold 60 MB and keep their order; safeBig is
// the largest but is left out as a safe category.
TEST(Recommendations, UnsizedFirstInOrderAddedThenLargestFirst) {
    const int64_t mb = 1'000'000;
    auto in = input();
    in.diskFraction = 0.95;
    in.hasMap = false;
    in.found = {{optional("small"), {fileItem("/h/s", 60 * mb)}},
                {safe("safeBig"), {fileItem("/h/x", 900 * mb)}},
                {optional("large"), {fileItem("/h/l", 400 * mb)}},
                {optional("tie"), {fileItem("/h/t", 60 * mb)}}};
    in.unused = {app("Vieja", 200 * mb)};

    // The application already has a size of 200 MB, but it is ignored while others may still be
    // missing, so apps stays among the unsized rows, ahead of map.
    in.sizesLoaded = false;
    EXPECT_EQ(ids(Recommendations::build(in, {})),
              (std::vector<QString>{"full", "apps", "map", "large", "small", "tie"}));
    // Now apps is sorted by its 200 MB, between large with 400 MB and small with 60 MB.
    in.sizesLoaded = true;
    EXPECT_EQ(ids(Recommendations::build(in, {})),
              (std::vector<QString>{"full", "map", "large", "apps", "small", "tie"}));
}

// The unit grows with the distance: 14 days are told in weeks, 125 in months and 800 in years. A
// distance of one gets its own word where the language has one, as in "ayer" or "el año pasado".
TEST(Recommendations, RelativeLastUseFollowsTheLocale) {
    struct Case {
        const char* locale;
        Clock::duration ago;
        QString expected;
    };
    const Case cases[] = {
        {"es_ES", hours(24), "ayer"},
        {"es_ES", hours(24 * 14), "hace 2 semanas"},
        {"es_ES", hours(24 * 125), "hace 4 meses"},
        {"es_ES", hours(24 * 400), "el año pasado"},
        {"es_ES", hours(24 * 800), "hace 2 años"},
        {"en_US", hours(24), "yesterday"},
        {"en_US", hours(24 * 125), "4 months ago"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Recommendations::relativePhrase(now - c.ago, now, c.locale), c.expected) << c.locale;
}

// Over the models: what the buttons do.
TEST(Recommendations, ButtonsLeadToTheirPanes) {
    // Counts the map scans, so the end of the test can tell a map shown again from one scanned
    // again.
    auto scans = std::make_shared<std::atomic<int>>(0);
    AppStateServices services;
    services.disk = [] { return DiskInfo{100, 5}; }; // 95 % used
    services.refreshAccess = [] { return true; };
    services.apps.load = [] { return std::vector<InstalledApp>{app("Vieja", std::nullopt)}; };
    services.apps.measure = [](const std::string&) { return int64_t{10}; };
    services.map.scan = [scans](const std::string& root, std::shared_ptr<ScanProgress>) {
        ++*scans;
        SizeTreeBuilder tree;
        return tree.share(tree.folder(root, {tree.file(root + "/a", 10)}));
    };
    // 60,000,000 bytes put this category above the limit and ahead of the application's 10.
    auto big = optional("big");
    big.scan = [] { return std::vector<CleanItem>{fileItem("/h/big", 60'000'000)}; };
    services.clean.categories = {big};
    AppState state(services);
    state.analyze();
    // Until the sizes are loaded apps would have none and would stand before big, so the order
    // checked below depends on this second condition.
    ASSERT_TRUE(waitUntil([&] { return !state.isAnalyzing() && state.apps()->sizesLoaded(); }));

    auto list = Recommendations::build(state, now);
    // Stops the test if a row is missing, because the calls below use what find() returns without
    // a null check.
    ASSERT_EQ(ids(list), (std::vector<QString>{"full", "map", "big", "apps"}));

    find(list, "big")->perform();
    EXPECT_EQ(state.section(), Pane::clean);
    EXPECT_EQ(state.clean()->path(), std::vector<std::string>{"big"});

    // Beyond switching panes, this sorts the list by last use, which brings the applications the
    // row speaks of together.
    find(list, "apps")->perform();
    EXPECT_EQ(state.section(), Pane::apps);
    EXPECT_EQ(state.apps()->sort(), AppsModel::Sort::lastUsed);

    // Back to the home pane first, so that the next check of the section proves that the action
    // changed it.
    state.setSection(Pane::home);
    find(list, "full")->perform(); // no map yet: a scan of the home folder
    EXPECT_EQ(state.section(), Pane::map);
    ASSERT_TRUE(waitUntil([&] { return state.map()->root() != nullptr; }));
    EXPECT_EQ(*scans, 1);

    // The old list is a snapshot that still has the map row; only a new build sees the finished
    // map.
    list = Recommendations::build(state, now);
    EXPECT_EQ(find(list, "map"), nullptr) << "the map is made";
    state.setSection(Pane::home);
    find(list, "full")->perform(); // an existing map is shown as it is
    EXPECT_EQ(state.section(), Pane::map);
    // Checked straight after the click, when a newly started scan would still be reported; the
    // unchanged count confirms it.
    EXPECT_FALSE(state.map()->isScanning());
    EXPECT_EQ(*scans, 1);
}
