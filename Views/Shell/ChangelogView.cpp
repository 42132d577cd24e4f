/*
 * Turns the release notes in a JSON resource into a scrolling column with one block per release,
 * the installed one marked. Data runs one way: load reads the bytes, decode checks them element by
 * element, all() keeps the result for the rest of the run, and the view builds its labels from it
 * once, in its constructor. Decoding is all or nothing, so one bad element leaves an empty column
 * instead of a partial list. The button at the end holds no window; it asks its callback for one
 * at each click and brings that to the front.
 */
#include "Views/Shell/ChangelogView.h"

#include "Views/Common/Theme.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using json = nlohmann::json;

// Answers false at the first thing that does not fit. By then out may be half filled, so a caller
// has to discard it on false, as decode does.
bool decodeOne(const json& element, Release& out) {
    if (!element.is_object()) return false;
    const auto version = element.find("version");
    const auto build = element.find("build");
    const auto date = element.find("date");
    const auto es = element.find("es");
    if (version == element.end() || build == element.end() || date == element.end() || es == element.end())
        return false;
    if (!version->is_string() || !date->is_string() || !es->is_array()) return false;
    if (build->is_number_integer()) {
        // nlohmann counts unsigned values as integers too. One above 9223372036854775807 would
        // turn negative in the conversion below, so it is refused first.
        if (build->is_number_unsigned() &&
            build->get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max()))
            return false;
        out.build = build->get<int64_t>();
    } else if (build->is_number_float()) {
        // A whole number written with a fraction part ("3.0") is still an integer; "3.5" is not.
        const double value = build->get<double>();
        // The limit sits just under 2^63, about 9.223e18, because casting a double beyond the
        // range of int64_t is undefined. Whole numbers too long for 64 bits also arrive here,
        // since nlohmann parses them as doubles.
        if (std::trunc(value) != value || std::abs(value) > 9.2e18) return false;
        out.build = int64_t(value);
    } else {
        return false;
    }
    out.version = QString::fromStdString(version->get<std::string>());
    out.date = QString::fromStdString(date->get<std::string>());
    // The loop below appends, so notes left in a reused out would otherwise stay in front.
    out.es.clear();
    for (const json& line : *es) {
        // One entry that is not text rejects the release, and through decode the whole list. An
        // empty array passes and gives a release without notes.
        if (!line.is_string()) return false;
        out.es.push_back(QString::fromStdString(line.get<std::string>()));
    }
    return true;
}

// The locale's long date pattern with its weekday field, and the separators that joined it, taken out.
QString longDateWithoutWeekday(const QLocale& locale) {
    // Works on the pattern, not on the finished date. For example "dddd, d 'de' MMMM 'de' yyyy"
    // becomes "d 'de' MMMM 'de' yyyy", which QLocale then fills in.
    const QString format = locale.dateFormat(QLocale::LongFormat);
    struct Token {
        QString text;
        bool field;   // a run of pattern letters
        bool weekday; // "ddd" or "dddd"
    };
    std::vector<Token> tokens;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == QLatin1Char('\'')) {
            // Quoted words keep their quotes in the token, so the rejoined pattern still marks
            // them as literal; without them the d of 'de' would be read as a day. An unclosed
            // quote takes the rest of the pattern, as mid() stops at the end.
            qsizetype j = i + 1;
            while (j < format.size() && format[j] != QLatin1Char('\''))
                ++j;
            tokens.push_back({format.mid(i, j + 1 - i), false, false});
            i = j + 1;
        } else if (c.isLetter()) {
            qsizetype j = i;
            while (j < format.size() && format[j] == c)
                ++j;
            // A run of one letter is one field: "dddd" is a weekday, while "d" and "dd" remain the
            // day of the month.
            tokens.push_back({format.mid(i, j - i), true, c == QLatin1Char('d') && j - i >= 3});
            i = j;
        } else {
            qsizetype j = i;
            while (j < format.size() && format[j] != QLatin1Char('\'') && !format[j].isLetter())
                ++j;
            tokens.push_back({format.mid(i, j - i), false, false});
            i = j;
        }
    }
    std::vector<Token> kept;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (!tokens[i].weekday) {
            kept.push_back(tokens[i]);
            continue;
        }
        // Drop the separator on the side that would otherwise dangle.
        const bool atStart =
            kept.empty() || std::all_of(kept.begin(), kept.end(), [](const Token& t) { return !t.field; });
        if (atStart) {
            // The extra step skips the separator after a leading weekday, so "dddd, d MMMM" starts
            // at "d". Quoted words are kept, as they may belong to the next field.
            if (i + 1 < tokens.size() && !tokens[i + 1].field &&
                !tokens[i + 1].text.startsWith(QLatin1Char('\'')))
                ++i;
        } else if (!kept.empty() && !kept.back().field && !kept.back().text.startsWith(QLatin1Char('\''))) {
            // After an earlier field the separator in front goes instead: "d MMMM yyyy, dddd" ends
            // at "yyyy". For a weekday in the middle the separator behind it stays and still parts
            // its neighbours.
            kept.pop_back();
        }
    }
    QString result;
    for (const Token& t : kept)
        result += t.text;
    return result.trimmed();
}

// The small capsule that marks the installed release.
class Badge : public QLabel {
  public:
    Badge(const QString& text, QColor tint, QWidget* parent) : QLabel(text, parent), tint_(std::move(tint)) {
        setFont(Theme::font(Theme::TextStyle::caption, QFont::Medium));
        setContentsMargins(6, 1, 6, 1);
        QPalette p = palette();
        p.setColor(QPalette::WindowText, tint_);
        setPalette(p);
        // Keeps the capsule tight around its text; the header would otherwise be free to stretch
        // it.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = tint_;
        // Only the background is faded to 15 %; the text takes the full tint from the palette set
        // in the constructor.
        fill.setAlphaF(0.15f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        const QRectF r = QRectF(rect());
        // Half the height as radius gives fully round ends at whatever height the font leads to.
        painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        // Two painters must not be active on one widget, so this one ends before QLabel opens its
        // own and draws the text over the capsule.
        painter.end();
        QLabel::paintEvent(event);
    }

  private:
    QColor tint_;
};

QLabel* secondaryLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // In its automatic mode QLabel would render text that looks like HTML; here it is shown as
    // written.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Theme::foreground(Theme::Level::secondary, p));
    label->setPalette(p);
    return label;
}

} // namespace

QString Release::formattedDate(const QLocale& locale) const {
    const QDate parsed = QDate::fromString(date, QStringLiteral("yyyy-MM-dd"));
    // Text such as "2024-13-01" names no real day, so it comes back unchanged instead of as an
    // empty string.
    if (!parsed.isValid()) return date;
    return locale.toString(parsed, longDateWithoutWeekday(locale));
}

std::vector<Release> Release::decode(const QByteArray& data) {
    // With exceptions switched off, broken JSON yields a discarded value, and so do empty bytes.
    // The next line turns both into an empty list.
    const json document = json::parse(data.begin(), data.end(), nullptr, false);
    if (document.is_discarded() || !document.is_array()) return {};
    std::vector<Release> releases;
    releases.reserve(document.size());
    for (const json& element : document) {
        Release release;
        // Releases decoded before the bad element are dropped as well. A valid empty array gives
        // the same result, so callers cannot tell the two apart.
        if (!decodeOne(element, release)) return {};
        releases.push_back(std::move(release));
    }
    return releases;
}

std::vector<Release> Release::load(const QString& resource) {
    // The resource file is compiled into a static library: its initialiser has to be referenced.
    static const bool registered = [] {
        // Runs on the first call only, and has to come before the file is opened, because the path
        // resolves only once the resource is registered.
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    (void)registered;
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return decode(file.readAll());
}

const std::vector<Release>& Release::all() {
    // The first call does the reading. An empty result from a failed read is kept too and not
    // tried again.
    static const std::vector<Release> releases = load();
    return releases;
}

QString installedVersion() {
    return QCoreApplication::applicationVersion();
}

ChangelogView::ChangelogView(QWidget* parent) : ChangelogView(Release::all(), installedVersion(), parent) {}

ChangelogView::ChangelogView(const std::vector<Release>& releases, const QString& installed, QWidget* parent)
    : QScrollArea(parent) {
    setMinimumSize(440, 360);
    // The content follows the width of the viewport, so long notes wrap; with the horizontal bar
    // off they could not be scrolled to.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setSpacing(24);
    column->setContentsMargins(24, 24, 24, 24);

    for (size_t i = 0; i < releases.size(); ++i) {
        const Release& release = releases[i];
        auto* block = new QVBoxLayout;
        block->setSpacing(8);

        auto* header = new QHBoxLayout;
        header->setSpacing(8);
        auto* title = new QLabel(QStringLiteral("Quon ") + release.version, content);
        title->setTextFormat(Qt::PlainText);
        title->setObjectName(QStringLiteral("releaseTitle"));
        title->setFont(Theme::font(Theme::TextStyle::title3, QFont::DemiBold));
        header->addWidget(title, 0, Qt::AlignBottom);
        // An exact text comparison: "1.2" and "1.2.0" do not match, and with no match no block
        // gets a badge.
        if (release.version == installed) {
            auto* badge = new Badge(QStringLiteral("Instalada"), Theme::accent(), content);
            badge->setObjectName(QStringLiteral("installedBadge"));
            header->addWidget(badge, 0, Qt::AlignBottom);
        }
        header->addStretch(1);
        auto* date = secondaryLabel(release.formattedDate(), Theme::font(Theme::TextStyle::caption), content);
        date->setObjectName(QStringLiteral("releaseDate"));
        header->addWidget(date, 0, Qt::AlignBottom);
        block->addLayout(header);

        for (const QString& line : release.es) {
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            auto* bullet = secondaryLabel(QStringLiteral("•"), font(), content);
            bullet->setObjectName(QStringLiteral("bullet"));
            row->addWidget(bullet, 0, Qt::AlignTop);
            auto* text = new QLabel(line, content);
            text->setObjectName(QStringLiteral("note"));
            text->setTextFormat(Qt::PlainText);
            // The policy first: word wrap keeps its height-for-width flag in it, and a later policy would
            // drop it.
            text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
            text->setWordWrap(true);
            text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            row->addWidget(text, 1);
            block->addLayout(row);
        }
        column->addLayout(block);

        // Dividers go between blocks only: of three releases, the first two are followed by one.
        if (i + 1 < releases.size()) {
            auto* divider = new QFrame(content);
            divider->setObjectName(QStringLiteral("divider"));
            divider->setFrameShape(QFrame::HLine);
            divider->setFrameShadow(QFrame::Plain);
            QPalette p = divider->palette();
            p.setColor(QPalette::WindowText, Theme::foreground(Theme::Level::quaternary, p));
            divider->setPalette(p);
            column->addWidget(divider);
        }
    }
    // Takes up spare height, so a short list stays at the top instead of spreading out.
    column->addStretch(1);
    // Hands content, and with it the labels, to the scroll area. Qt wants the layout in place
    // before this call.
    setWidget(content);
}

OpenChangelogButton::OpenChangelogButton(OpenWindow openWindow, QWidget* parent)
    : QPushButton(label(), parent), openWindow_(std::move(openWindow)) {
    // Reads the stored callback at the click. The work is in a static function so that the tray
    // panel can do the same without this button.
    connect(this, &QPushButton::clicked, this, [this] { open(openWindow_); });
}

void OpenChangelogButton::open(const OpenWindow& openWindow) {
    if (!openWindow) return;
    QWidget* window = openWindow(QStringLiteral("changelog"));
    if (!window) return;
    // Brings the program forward even while it lives in the tray only.
    window->show();
    // Needs the window shown already: a hidden one cannot be activated. Raising changes the
    // stacking, activating asks for the keyboard.
    window->raise();
    window->activateWindow();
}
