/*
 * Checks how release notes travel from JSON through Release::decode into a ChangelogView. The
 * decoding tests run tables of byte strings and compare the releases that come out, the bundled
 * list included. The view tests build a ChangelogView from decoded releases plus an installed
 * version string, then look up its labels by object name to check counts, texts and positions.
 * Those object names therefore tie the view to these tests, and renaming one in the view makes the
 * lookups come back empty.
 */
#include "Views/Shell/ChangelogView.h"

#include "support/QtPicture.h"

#include <QFrame>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

// Adds only the brackets. Callers put the commas between elements themselves, which also lets them
// splice in a broken element.
QByteArray releasesJson(const QByteArray& elements) {
    return "[" + elements + "]";
}

// The three fixtures hold two, one and zero notes, so together they give the 3 notes expected
// further down and also cover a release without any.
const QByteArray first =
    R"({"version":"1.2.0","build":12,"date":"2025-03-07","es":["Línea uno","Línea dos"]})";
const QByteArray second = R"({"version":"1.1.0","build":11,"date":"2025-01-20","es":["Otra"]})";
const QByteArray third = R"({"version":"1.0.0","build":10,"date":"2024-12-01","es":[]})";

// One bad element discards the whole list: the case lacking a build has a valid release on each
// side of it and still expects nothing. Failure and an empty array both yield an empty vector, so
// the result alone doesn't tell them apart.
TEST(Release, DecodesAllOrNothing) {
    struct Case {
        const char* what;
        QByteArray json;
        std::vector<QString> versions;
    };
    const Case cases[] = {
        {"three in file order",
         releasesJson(first + "," + second + "," + third),
         {"1.2.0", "1.1.0", "1.0.0"}},
        {"extra keys ignored", R"([{"version":"2","build":2,"date":"x","es":[],"en":["Hi"]}])", {"2"}},
        {"integral build with a fraction part", R"([{"version":"3","build":3.0,"date":"x","es":[]}])", {"3"}},
        {"empty array", "[]", {}},
        {"second lacks build",
         releasesJson(first + R"(,{"version":"1.1.0","date":"2025-01-20","es":[]},)" + third),
         {}},
        {"build as text",
         releasesJson(first + R"(,{"version":"1.1.0","build":"11","date":"d","es":[]})"),
         {}},
        {"build with a fraction", R"([{"version":"1","build":1.5,"date":"d","es":[]}])", {}},
        {"null date", R"([{"version":"1","build":1,"date":null,"es":[]}])", {}},
        {"a note that is no text", R"([{"version":"1","build":1,"date":"d","es":["a",2]}])", {}},
        {"element not an object", R"([["1.0.0"]])", {}},
        {"top level object", R"({"version":"1","build":1,"date":"d","es":[]})", {}},
        {"malformed", R"([{"version":"1",)", {}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases) {
        std::vector<QString> versions;
        for (const Release& r : Release::decode(c.json))
            versions.push_back(r.version);
        EXPECT_EQ(versions, c.versions) << c.what;
    }
    // The table compares versions only. This checks every field of one release, including that
    // accented UTF-8 notes survive.
    const auto decoded = Release::decode(releasesJson(first));
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0], (Release{"1.2.0", 12, "2025-03-07", {"Línea uno", "Línea dos"}}));
}

// The newest bundled entry must carry QUON_VERSION and at least one note, so raising the version
// without adding notes at the top of the list fails here. A missing resource gives an empty list.
TEST(Release, TheBundledNotesDecodeAndNameThisVersion) {
    const auto& releases = Release::all();
    ASSERT_FALSE(releases.empty());
    EXPECT_EQ(releases.front().version, QStringLiteral(QUON_VERSION));
    EXPECT_FALSE(releases.front().es.isEmpty());
    EXPECT_TRUE(Release::load(QStringLiteral(":/no-such.json")).empty());
}

TEST(Release, DateInTheLocaleLongFormWithoutWeekday) {
    struct Case {
        QString date;
        const char* locale;
        QString shown;
    };
    // Text that isn't a valid year-month-day date comes back unchanged: 07/03/2025 has the wrong
    // layout, 2025-13-01 has month 13, and an empty string stays empty.
    const Case cases[] = {
        {"2025-03-07", "es_ES", "7 de marzo de 2025"},
        {"2025-03-07", "en_US", "March 7, 2025"},
        {"2025-03-07", "de_DE", "7. März 2025"},
        {"2025-03-07", "fr_FR", "7 mars 2025"},
        {"07/03/2025", "es_ES", "07/03/2025"},
        {"2025-13-01", "es_ES", "2025-13-01"},
        {"", "es_ES", ""},
    };
    for (const Case& c : cases) {
        Release r{"1", 1, c.date, {}};
        EXPECT_EQ(r.formattedDate(QLocale(QString::fromLatin1(c.locale))), c.shown)
            << c.locale << " " << c.date.toStdString();
    }
}

struct Shown {
    int dividers = 0;
    QStringList titles;
    int badges = 0;
    QStringList notes;
};

// Reads back what the view built. findChildren searches all descendants, so the nesting of the
// layout doesn't matter, only the object names do.
Shown shown(ChangelogView& view) {
    Shown s;
    s.dividers = int(view.findChildren<QFrame*>(QStringLiteral("divider")).size());
    for (auto* l : view.findChildren<QLabel*>(QStringLiteral("releaseTitle")))
        s.titles << l->text();
    s.badges = int(view.findChildren<QLabel*>(QStringLiteral("installedBadge")).size());
    for (auto* l : view.findChildren<QLabel*>(QStringLiteral("note")))
        s.notes << l->text();
    return s;
}

TEST(ChangelogView, ListsReleasesWithDividersBetweenAndTheInstalledOneMarked) {
    struct Case {
        const char* picture;
        QByteArray json;
        QString installed;
        int dividers;
        QStringList titles;
        int badges;
        int notes;
    };
    // Dividers go between releases, so three give 2 and one gives 0. Version 9.9.9 matches no
    // release and expects no badge, while undecodable input leaves a view with no rows.
    const Case cases[] = {
        {"three",
         releasesJson(first + "," + second + "," + third),
         "1.2.0",
         2,
         {"Quon 1.2.0", "Quon 1.1.0", "Quon 1.0.0"},
         1,
         3},
        {"one", releasesJson(second), "9.9.9", 0, {"Quon 1.1.0"}, 0, 1},
        {"header-only", releasesJson(third), "1.0.0", 0, {"Quon 1.0.0"}, 1, 0},
        {"empty", "not json", "1.0.0", 0, {}, 0, 0},
    };
    for (const Case& c : cases) {
        ChangelogView view(Release::decode(c.json), c.installed);
        QtPicture::save(view, QStringLiteral("Views/ChangelogView/") + QString::fromLatin1(c.picture),
                        QSize(520, 560));
        const Shown s = shown(view);
        EXPECT_EQ(s.dividers, c.dividers) << c.picture;
        EXPECT_EQ(s.titles, c.titles) << c.picture;
        EXPECT_EQ(s.badges, c.badges) << c.picture;
        EXPECT_EQ(s.notes.size(), c.notes) << c.picture;
    }
}

TEST(ChangelogView, TheBadgeSitsOnlyBesideTheInstalledVersion) {
    ChangelogView view(Release::decode(releasesJson(first + "," + second)), QStringLiteral("1.1.0"));
    // Rendered at a fixed size before any position is read, since the checks below compare
    // geometry.
    QtPicture::render(view, QSize(520, 560));
    const auto badges = view.findChildren<QLabel*>(QStringLiteral("installedBadge"));
    ASSERT_EQ(badges.size(), 1);
    EXPECT_EQ(badges[0]->text(), QStringLiteral("Instalada"));
    // Same header row as "Quon 1.1.0", between the title and the date.
    QLabel* title = nullptr;
    for (auto* l : view.findChildren<QLabel*>(QStringLiteral("releaseTitle")))
        if (l->text() == QStringLiteral("Quon 1.1.0")) title = l;
    ASSERT_TRUE(title);
    const auto dates = view.findChildren<QLabel*>(QStringLiteral("releaseDate"));
    ASSERT_EQ(dates.size(), 2);
    // Index 1 is the second release, 1.1.0, which relies on the date labels being found in the
    // order of the releases.
    QLabel* date = dates[1];
    // Centres are mapped to window coordinates because widgets with different parents can't be
    // compared by their own positions.
    const auto mid = [](QWidget* w) { return w->mapTo(w->window(), w->rect().center()); };
    EXPECT_NEAR(mid(badges[0]).y(), mid(title).y(), 8);
    EXPECT_GT(mid(badges[0]).x(), mid(title).x());
    EXPECT_LT(mid(badges[0]).x(), mid(date).x());
}

TEST(ChangelogView, EachNoteStartsOnItsBulletsLineAndTakesTheHeightOfItsLines) {
    ChangelogView view(Release::all(), QStringLiteral("1.0.0"));
    QtPicture::render(view, QSize(520, 560));
    const auto notes = view.findChildren<QLabel*>(QStringLiteral("note"));
    const auto bullets = view.findChildren<QLabel*>(QStringLiteral("bullet"));
    ASSERT_FALSE(notes.isEmpty());
    // Notes and bullets are paired by index below, so unequal counts must stop the test first.
    ASSERT_EQ(notes.size(), bullets.size());
    bool wraps = false;
    for (qsizetype i = 0; i < notes.size(); ++i) {
        QLabel* note = notes[i];
        // The height in pixels that the text needs at its current width, not a number of lines.
        const int lines = note->heightForWidth(note->width());
        // Above one and a half font heights means at least two lines: with a 16-pixel font the
        // limit is 24, which one line of 16 stays under and two lines of 32 pass.
        wraps = wraps || lines > note->fontMetrics().height() * 3 / 2;
        EXPECT_EQ(note->height(), lines) << note->text().toStdString();
        // y() is relative to the parent, so this comparison holds only while a note and its bullet
        // share one.
        EXPECT_EQ(note->y(), bullets[i]->y()) << note->text().toStdString();
        EXPECT_TRUE(note->alignment() & Qt::AlignTop) << note->text().toStdString();
    }
    EXPECT_TRUE(wraps) << "the bundled notes should hold a line long enough to wrap";
}

} // namespace
