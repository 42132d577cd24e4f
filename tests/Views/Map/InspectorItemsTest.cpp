// The inspector's breakdown, header and row parts, and the node menu's entries, apart from any widget.
#include "Views/Map/InspectorItems.h"

#include "Core/Format.h"
#include "support/SizeTreeBuilder.h"

#include <gtest/gtest.h>

// GoogleTest finds this by argument-dependent lookup, so it has to stand in QString's own
// namespace, the global one. Inside the unnamed namespace below it would not be found, and
// failures would not show the text this way.
void PrintTo(const QString& s, std::ostream* os) {
    *os << s.toStdString();
}

namespace {
constexpr int64_t MiB = 1 << 20;

// Names follow the position, c0, c1 and so on, so the expected segments can be written by name.
// Sizes are to be given largest first; an empty list makes a folder without children.
FileNode* folderOf(SizeTreeBuilder& b, const std::vector<int64_t>& sizes) {
    std::vector<FileNode*> kids;
    for (size_t i = 0; i < sizes.size(); ++i)
        kids.push_back(b.file("/r/c" + std::to_string(i), sizes[i]));
    return b.folder("/r", kids);
}
} // namespace

TEST(KindBreakdown, SixNamedSegmentsThenOtros) {
    using KindBreakdown::Segment;
    // The six largest children above zero keep a segment each, coloured by position, and what is
    // left is summed into a grey "Otros". A remainder of zero adds none: seven children with an
    // empty last one give six segments.
    struct Case {
        const char* what;
        std::vector<int64_t> sizes; // largest first
        std::vector<Segment> expected;
    } cases[] = {
        {"no children", {}, {}},
        {"only empty children", {0, 0}, {}},
        {"six",
         {60, 50, 40, 30, 20, 10},
         {{"c0", NamedColor::blue, 60},
          {"c1", NamedColor::purple, 50},
          {"c2", NamedColor::pink, 40},
          {"c3", NamedColor::orange, 30},
          {"c4", NamedColor::teal, 20},
          {"c5", NamedColor::green, 10}}},
        {"seven: the seventh alone is Otros",
         {70, 60, 50, 40, 30, 20, 10},
         {{"c0", NamedColor::blue, 70},
          {"c1", NamedColor::purple, 60},
          {"c2", NamedColor::pink, 50},
          {"c3", NamedColor::orange, 40},
          {"c4", NamedColor::teal, 30},
          {"c5", NamedColor::green, 20},
          {"Otros", NamedColor::gray, 10}}},
        {"six above zero and an empty one",
         {60, 50, 40, 30, 20, 10, 0},
         {{"c0", NamedColor::blue, 60},
          {"c1", NamedColor::purple, 50},
          {"c2", NamedColor::pink, 40},
          {"c3", NamedColor::orange, 30},
          {"c4", NamedColor::teal, 20},
          {"c5", NamedColor::green, 10}}},
    };
    for (const auto& c : cases) {
        SizeTreeBuilder b;
        EXPECT_EQ(KindBreakdown::segments(*folderOf(b, c.sizes)), c.expected) << c.what;
    }

    // Past the 200 rows of the list every child still weighs in "Otros"; a folder's small files are grey.
    SizeTreeBuilder b;
    // The aggregate comes first and takes grey in place of blue. Five files of 10 fill the other
    // named segments, which leaves 250 - 5 = 245 files for "Otros", 2450 in all. With the list's
    // 200-row limit applied it would be only 194 files.
    std::vector<FileNode*> kids{b.aggregate("/r", 900, 40)};
    for (int i = 0; i < 250; ++i)
        kids.push_back(b.file("/r/f" + std::to_string(i), 10));
    const auto segments = KindBreakdown::segments(*b.folder("/r", kids));
    ASSERT_EQ(segments.size(), 7u);
    EXPECT_EQ(segments[0].color, NamedColor::gray);
    EXPECT_EQ(segments[6], (Segment{"Otros", NamedColor::gray, 245 * 10}));
}

TEST(KindBreakdown, SpansKeepTwoPointsAndOverflowRatherThanSqueeze) {
    using KindBreakdown::Segment;
    using KindBreakdown::Span;
    auto seg = [](int64_t size) { return Segment{"x", NamedColor::blue, size}; };
    // One point per segment comes off the width before it is shared out: 102 - 2 = 100 gives two
    // halves of 50, the second starting at 50 + 1. With 1000 and 1 in 100 points the small share
    // is 98 / 1001, about 0.1, raised to 2. The larger one is not reduced to pay for it, so the
    // row ends near 100.9.
    struct Case {
        const char* what;
        std::vector<Segment> segments;
        double width;
        std::vector<Span> expected;
    } cases[] = {
        {"none", {}, 100, {}},
        {"halves", {seg(50), seg(50)}, 102, {{0, 50}, {51, 50}}},
        {"a tiny one still gets 2 points, past the edge",
         {seg(1000), seg(1)},
         100,
         {{0, 98.0 * 1000 / 1001}, {98.0 * 1000 / 1001 + 1, 2}}},
    };
    for (const auto& c : cases) {
        const auto spans = KindBreakdown::spans(c.segments, c.width);
        ASSERT_EQ(spans.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < spans.size(); ++i) {
            EXPECT_DOUBLE_EQ(spans[i].x, c.expected[i].x) << c.what << " " << i;
            EXPECT_DOUBLE_EQ(spans[i].width, c.expected[i].width) << c.what << " " << i;
        }
    }
    // No segments total 1 and not 0, so a share can be divided by the total without a check.
    EXPECT_EQ(KindBreakdown::total({}), 1);
    EXPECT_EQ(KindBreakdown::total({seg(3), seg(4)}), 7);
}

TEST(Inspector, HeaderGroupsDigitsByLocaleAndStaysPlural) {
    SizeTreeBuilder b;
    FileNode* one = b.folder("/r", {b.file("/r/a", 5 * MiB)});
    // An aggregate counts as the number of files it stands for, not as one.
    FileNode* five = b.folder("/f", {b.aggregate("/f", 5 * MiB, 12345)});
    FileNode* many = b.folder("/m", {b.aggregate("/m", 5 * MiB, 1234567)});
    // The three folders weigh 5 MiB each, so one size text serves all the cases. It is taken from
    // the formatter rather than written out, which leaves the count and its separators as what is
    // tested.
    const QString size = QString::fromStdString(Bytes::string(5 * MiB));
    struct Case {
        FileNode* node;
        QLocale locale;
        QString expected;
    } cases[] = {
        {one, QLocale(QLocale::Spanish, QLocale::Spain), size + " · 1 archivos"},
        {five, QLocale(QLocale::Spanish, QLocale::Spain), size + " · 12.345 archivos"},
        {many, QLocale(QLocale::German, QLocale::Germany), size + " · 1.234.567 archivos"},
        {many, QLocale(QLocale::English, QLocale::UnitedStates), size + " · 1,234,567 archivos"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Inspector::headerLine(*c.node, c.locale), c.expected);
}

TEST(Inspector, RowSymbolAndMarkControlByNodeType) {
    using Inspector::Mark;
    SizeTreeBuilder b;
    // `allowed` does not decide alone: an aggregate offers no control and another device's folder
    // stays locked although both are allowed. The protected archive keeps the symbol of its kind;
    // only its control shows the lock.
    struct Case {
        const char* what;
        FileNode* node;
        bool allowed;
        QString symbol;
        Mark mark;
    } cases[] = {
        {"plain folder", b.folder("/r/Movies/clips", {b.file("/r/Movies/clips/a", 1)}), true, "folder.fill",
         Mark::control},
        {"package", b.package("/r/Tool.app", 9), true, "app.dashed", Mark::control},
        {"video file", b.file("/r/a.mp4", 9), true, "film.fill", Mark::control},
        {"small files", b.aggregate("/r", 9, 3), true, "square.grid.2x2.fill", Mark::none},
        {"protected", b.file("/r/x.zip", 9), false, "doc.zipper", Mark::locked},
        {"another device", b.folder("/r/mnt", {}, true), true, "folder.fill", Mark::locked},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Inspector::rowSymbol(*c.node), c.symbol) << c.what;
        EXPECT_EQ(Inspector::markControl(*c.node, c.allowed), c.mark) << c.what;
    }
}

TEST(NodeMenu, EntriesByNodeType) {
    using enum NodeMenu::Action;
    SizeTreeBuilder b;
    FileNode* drill = b.folder("/r/d", {b.file("/r/d/a", 1)});
    // `open` needs children, so the empty folder lacks it, and `openWithDefault` is for what is
    // not a folder. The slot after the divider holds `mark`, `unmark` or `protectedLabel`, or
    // nothing for an aggregate. Another device's folder counts as protected even when `allowed` is
    // true, yet it still opens.
    struct Case {
        const char* what;
        FileNode* node;
        bool marked;
        bool allowed;
        std::vector<NodeMenu::Action> expected;
    } cases[] = {
        {"folder that opens", drill, false, true, {open, reveal, divider, mark, copyPath}},
        {"marked folder", drill, true, true, {open, reveal, divider, unmark, copyPath}},
        {"empty folder", b.folder("/r/e"), false, true, {reveal, divider, mark, copyPath}},
        {"package",
         b.package("/r/A.app", 5),
         false,
         true,
         {reveal, openWithDefault, divider, mark, copyPath}},
        {"file", b.file("/r/f.pdf", 5), false, true, {reveal, openWithDefault, divider, mark, copyPath}},
        {"small files", b.aggregate("/r", 5, 2), false, true, {reveal, openWithDefault, divider, copyPath}},
        {"protected file",
         b.file("/r/p", 5),
         false,
         false,
         {reveal, openWithDefault, divider, protectedLabel, copyPath}},
        {"another device's folder",
         b.folder("/r/mnt", {b.file("/r/mnt/x", 1)}, true),
         false,
         true,
         {open, reveal, divider, protectedLabel, copyPath}},
    };
    for (const auto& c : cases) {
        const auto entries = NodeMenu::entries(*c.node, c.marked, c.allowed);
        std::vector<NodeMenu::Action> actions;
        for (const auto& e : entries)
            actions.push_back(e.action);
        EXPECT_EQ(actions, c.expected) << c.what;
    }

    // Texts and symbols of every kind of entry.
    const auto texts = NodeMenu::entries(*b.package("/r/B.app", 5), false, true);
    const std::vector<NodeMenu::Entry> expected = {
        {reveal, "Mostrar en Finder", "finder"},
        {openWithDefault, "Abrir con la app predeterminada", "arrow.up.forward.app"},
        {divider, "", ""},
        {mark, "Marcar para eliminar", "checkmark.circle"},
        {copyPath, "Copiar ruta", "doc.on.doc"},
    };
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(NodeMenu::entries(*drill, true, true)[0],
              (NodeMenu::Entry{open, "Abrir", "arrow.down.forward.square"}));
    EXPECT_EQ(NodeMenu::entries(*drill, true, true)[3],
              (NodeMenu::Entry{unmark, "Desmarcar", "minus.circle"}));
    EXPECT_EQ(NodeMenu::entries(*drill, false, false)[3],
              (NodeMenu::Entry{protectedLabel, "Protegido", "lock"}));
}
