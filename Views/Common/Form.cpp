/*
 * Styles buttons and labels handed to it and supplies the widgets a form pane is built from.
 * FormPage creates sections inside its scrolled content, and a section takes rows, which it
 * reparents into its card and separates with dividers. Style-sheet and label colours are worked
 * out from the theme when a function is called, while the header line, card and dividers read the
 * palette each time they paint. Ownership follows Qt parenthood, so a row or header passed in
 * belongs to its section from then on. Spinner and ElidedLabel keep themselves current through
 * their show, hide and resize events.
 */
#include "Views/Common/Form.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace Form {
namespace {
// Carries the alpha, on a scale of 0 to 255, into a style sheet; QColor::name() would drop it.
QString rgba(QColor c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}
} // namespace

void prominent(QPushButton* button) {
    QColor faded = Theme::accent();
    faded.setAlpha(90);
    // The sheet replaces whatever sheet the button had, so of several style functions called on
    // one button the last wins. The colours are fixed here; a changed accent needs another call.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                       " padding: 6px 16px; font-weight: 600; }"
                       "QPushButton:pressed { background: %2; }"
                       "QPushButton:disabled { background: %3; color: rgba(255,255,255,200); }")
            .arg(rgba(Theme::accent()), rgba(Theme::accent().darker(115)), rgba(faded)));
    button->setCursor(Qt::PointingHandCursor);
}

void destructive(QPushButton* button) {
    const QColor red = Theme::color(NamedColor::red);
    // name() writes the colour without alpha, so the disabled state is a lighter red instead of a
    // translucent one as in prominent().
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px; "
                       "padding: 6px 16px; font-weight: 600; } QPushButton:pressed { background: %2; } "
                       "QPushButton:disabled { background: %3; }")
            .arg(red.name(), red.darker(115).name(), red.lighter(130).name()));
    button->setCursor(Qt::PointingHandCursor);
}

// All four colours derive from the button's own text colour, so the fill contrasts with its
// background in a light or a dark palette. The fill has alpha 22 of 255, about 9 %, and rises to
// 40, about 16 %, while pressed.
void glass(QPushButton* button) {
    const QColor text = button->palette().color(QPalette::ButtonText);
    QColor fill = text;
    fill.setAlpha(22);
    QColor pressed = text;
    pressed.setAlpha(40);
    QColor disabled = text;
    disabled.setAlpha(90);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px;"
                       " padding: 5px 14px; }"
                       "QPushButton:pressed { background: %3; }"
                       "QPushButton:disabled { color: %4; }")
            .arg(rgba(fill), rgba(text), rgba(pressed), rgba(disabled)));
}

void defaultAction(QAbstractButton* button) {
    // A shortcut of the button's window, owned by the button: a hidden or disabled button does not match.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        // Qt tells the main Return key from the keypad's Enter, hence two shortcuts. Give this to
        // one showing, enabled button per window: with two, Qt finds the key ambiguous and
        // activates neither.
        auto* shortcut = new QShortcut(QKeySequence(key), button);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, button, &QAbstractButton::click);
    }
}

// The caller connects clicked; nothing is wired here. The icon takes the same ButtonText colour
// that glass() reads for the text, so the two match.
QPushButton* rescanButton(QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setIcon(
        Theme::symbolIcon(QStringLiteral("arrow.clockwise"), button->palette().color(QPalette::ButtonText)));
    button->setText(QStringLiteral("Analizar de nuevo"));
    button->setObjectName(QStringLiteral("rescanButton"));
    button->setToolTip(QStringLiteral("Analizar de nuevo"));
    glass(button);
    return button;
}

void link(QPushButton* button) {
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; background: transparent; padding: 0; }")
            .arg(rgba(Theme::accent())));
}

QLabel* label(const QString& text, Theme::TextStyle style, Theme::Level level, QFont::Weight weight,
              QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(Theme::font(style, weight));
    // The level is resolved against the palette the label has now, which is why the parent goes
    // into the constructor first.
    tint(l, level);
    return l;
}

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    // QLabel's default format guesses, and would interpret a name that contains tags.
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

// The pre style keeps repeated spaces and line breaks, which HTML would fold, and stops a long
// path from wrapping.
QString plainToolTip(const QString& text) {
    // A tooltip guesses rich text from the first tag it meets; escaped inside rich text it stays the text.
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QFont systemFont(double points, QFont::Weight weight) {
    QFont f = Theme::font(Theme::TextStyle::body, weight);
    // Scales by the ratio to 13: if the body font is 10 points here, asking for 26 gives 10 * 26 /
    // 13 = 20. The body font must be sized in points, since pointSizeF() is -1 for one sized in
    // pixels.
    f.setPointSizeF(f.pointSizeF() * points / 13.0);
    return f;
}

void tint(QWidget* widget, Theme::Level level) {
    tint(widget, Theme::foreground(level, widget->palette()));
}

void tint(QWidget* widget, const QColor& color) {
    // Every colour group, so a disabled row keeps its text colour instead of the style's disabled grey. The
    // palette, not a style sheet: a style sheet per label makes a pane of rows slow to build.
    QPalette p = widget->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::WindowText, color);
    widget->setPalette(p);
    // Inside a button a label would otherwise take the button's text role.
    widget->setForegroundRole(QPalette::WindowText);
}

} // namespace Form

PaneHeader::PaneHeader(const QString& title, QWidget* parent) : QWidget(parent) {
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(20, 12, 16, 12);
    row_->setSpacing(10);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    title_ = Form::label(title, Theme::TextStyle::title3, Theme::Level::primary, QFont::Bold, this);
    title_->setObjectName(QStringLiteral("paneTitle"));
    subtitle_ = Form::label({}, Theme::TextStyle::subheadline, Theme::Level::secondary, QFont::Normal, this);
    subtitle_->setObjectName(QStringLiteral("paneSubtitle"));
    titles->addWidget(title_);
    titles->addWidget(subtitle_);
    row_->addLayout(titles);
    // Takes the spare width, which keeps the titles at the left and pushes whatever addTrailing()
    // appends to the right edge.
    row_->addStretch(1);
}

void PaneHeader::setTitle(const QString& title) {
    title_->setText(title);
}
void PaneHeader::setSubtitle(const QString& subtitle) {
    if (subtitle_->text() != subtitle) subtitle_->setText(subtitle);
}
QString PaneHeader::title() const {
    return title_->text();
}
QString PaneHeader::subtitle() const {
    return subtitle_->text();
}

void PaneHeader::addLeading(QWidget* widget) {
    // leading_ is both the count and the next index: the first widget goes to 0, the second to 1,
    // and the titles move to 2.
    row_->insertWidget(leading_++, widget);
}

void PaneHeader::addTrailing(QWidget* widget) {
    row_->addWidget(widget);
}

void PaneHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Theme::foreground(Theme::Level::quaternary, palette()));
    // The last pixel row is height() - 1; at height() the line would fall outside the widget.
    painter.drawLine(0, height() - 1, width(), height() - 1);
}

namespace {
// The section's rounded card, painted rather than styled: a style sheet here would style every row inside.
class FormCard : public QFrame {
  public:
    using QFrame::QFrame;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor edge = palette().color(QPalette::WindowText);
        edge.setAlpha(20);
        painter.setPen(QPen(edge, 1));
        painter.setBrush(palette().color(QPalette::Base));
        // A 1-wide pen straddles its path, so the half-pixel inset keeps the whole stroke inside
        // the widget and on whole pixels.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};
} // namespace

FormSection::FormSection(QWidget* parent) : QWidget(parent) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(6);
    card_ = new FormCard(this);
    card_->setObjectName(QStringLiteral("formCard"));
    cardRows_ = new QVBoxLayout(card_);
    cardRows_->setContentsMargins(14, 6, 14, 6);
    cardRows_->setSpacing(0);
    column_->addWidget(card_);
    card_->hide(); // until a row comes
}

void FormSection::setHeader(const QString& text) {
    auto* l = Form::label(text, Theme::TextStyle::subheadline, Theme::Level::secondary, QFont::DemiBold);
    l->setContentsMargins(4, 0, 0, 0);
    setHeader(l);
}

// Takes ownership of `header`, which must not be null. The old one is deleted at once, unlike
// rows, so don't pass the current header again or call this from one of its own signals.
void FormSection::setHeader(QWidget* header) {
    delete header_;
    header_ = header;
    header_->setParent(this);
    header_->setObjectName(QStringLiteral("sectionHeader"));
    column_->insertWidget(0, header_);
}

void FormSection::setFooter(const QString& text) {
    // Created on the first call and reused afterwards. It is appended while the header goes in at
    // index 0, so the two can be set in either order.
    if (!footer_) {
        footer_ = Form::label({}, Theme::TextStyle::footnote, Theme::Level::secondary, QFont::Normal, this);
        footer_->setObjectName(QStringLiteral("sectionFooter"));
        footer_->setWordWrap(true);
        footer_->setContentsMargins(4, 0, 4, 0);
        column_->addWidget(footer_);
    }
    footer_->setText(text);
}

namespace {
class Divider : public QWidget {
  public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::foreground(Theme::Level::quaternary, palette()));
    }
};
} // namespace

void FormSection::addRow(QWidget* row) {
    // A divider goes before each row but the first, so three rows make five layout items. That is
    // why rows_ is counted apart from the layout.
    if (rows_ > 0) cardRows_->addWidget(new Divider(card_));
    row->setParent(card_);
    cardRows_->addWidget(row);
    ++rows_;
    card_->show();
}

void FormSection::clearRows() {
    // takeAt() returns null once the layout is empty. The item is just the layout's wrapper, so it
    // can go immediately, while the widget, row or divider, needs its own deletion.
    while (QLayoutItem* item = cardRows_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Until the event loop deletes it the widget is still a child of the card, and would
            // be drawn among newly added rows if left visible.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    rows_ = 0;
    card_->hide(); // an empty card is not drawn
}

FormPage::FormPage(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("formContent"));
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(24, 18, 24, 24);
    column_->setSpacing(20);
    // Keeps the sections at the top when they are shorter than the viewport. It must remain the
    // last item, because addSection() counts on it.
    column_->addStretch(1);
    setWidget(content);
    viewport()->setAutoFillBackground(false);
    // setWidget() turns this on for its widget, so it has to be switched off after that call.
    content->setAutoFillBackground(false);
}

FormSection* FormPage::addSection() {
    auto* section = new FormSection(widget());
    // The index of the closing stretch: with two sections count() is 3, so the new one goes in at
    // 2 and the stretch moves to 3.
    column_->insertWidget(column_->count() - 1, section);
    return section;
}

Spinner::Spinner(int size, QWidget* parent) : QWidget(parent), size_(size), timer_(new QTimer(this)) {
    setFixedSize(size, size);
    timer_->setInterval(80);
    connect(timer_, &QTimer::timeout, this, [this] {
        // Twelve steps of 80 ms make a turn in just under a second. The timer is started by
        // showEvent(), not here.
        step_ = (step_ + 1) % 12;
        update();
    });
}

void Spinner::setColor(const QColor& color) {
    color_ = color;
    update();
}

// Installs a layout on the button, so the button must not have one yet. The caller clears and
// restores the text and shows or hides the spinner, which also starts or stops its timer.
Spinner* Spinner::inside(QPushButton* button, int size) {
    auto* spinner = new Spinner(size, button);
    spinner->setColor(Qt::white);
    auto* centre = new QHBoxLayout(button);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(spinner, 0, Qt::AlignCenter);
    // An explicit hide keeps the spinner hidden when the button itself is shown.
    spinner->hide();
    return spinner;
}

void Spinner::showEvent(QShowEvent*) {
    timer_->start();
}
void Spinner::hideEvent(QHideEvent*) {
    timer_->stop();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const double r = size_ / 2.0;
    // A default QColor is invalid, which stands for not set. Any alpha in a set colour is
    // overwritten for each spoke below.
    QColor c = color_.isValid() ? color_ : palette().color(QPalette::WindowText);
    // Adding 12 keeps the remainder from going negative: with step_ 2, spoke 2 has age 0 and alpha
    // 0.85, spoke 1 age 1 and 0.78, and spoke 3 age 11, whose 0.08 is raised to 0.15.
    for (int i = 0; i < 12; ++i) {
        // The spoke at the head is darkest; the ones behind it fade.
        const int age = (step_ - i + 12) % 12;
        c.setAlphaF(std::max(0.15, 0.85 - age * 0.07));
        QPen pen(c, std::max(1.5, size_ / 9.0), Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        // Without save and restore the rotations would add up from spoke to spoke.
        painter.save();
        painter.rotate(i * 30.0);
        painter.drawLine(QPointF(0, -r * 0.45), QPointF(0, -r * 0.9));
        painter.restore();
    }
}

RowButton::RowButton(QWidget* parent) : QAbstractButton(parent) {
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 0, 0);
    // Tab reaches the button, but a click doesn't move the focus to it.
    setFocusPolicy(Qt::TabFocus);
}

void RowButton::addWidget(QWidget* widget, int stretch) {
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    row_->addWidget(widget, stretch);
}

void RowButton::addStretch(int stretch) {
    row_->addStretch(stretch);
}

// Marks the widgets directly in `layout` at this moment, so fill it before the call; widgets in
// nested layouts or added later would still catch presses themselves.
void RowButton::addLayout(QBoxLayout* layout) {
    row_->addLayout(layout);
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget* w = layout->itemAt(i)->widget()) w->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RowButton::paintEvent(QPaintEvent*) {
    if (!showsFocusRing(this)) return;
    QPainter painter(this);
    paintFocusRing(painter, QRectF(rect()), 8);
}

ElidedLabel::ElidedLabel(QString text, Qt::TextElideMode mode, QWidget* parent)
    : QLabel(parent), full_(std::move(text)), mode_(mode) {
    // It shows names and paths from the disk: never markup.
    setTextFormat(Qt::PlainText);
    // The layout ignores the width hint, which would otherwise follow the shortened text instead
    // of the room available.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    elide();
}

void ElidedLabel::setFullText(const QString& text) {
    full_ = text;
    elide();
}

// A plain label's minimum is the width of its current text, so without the 0 it could grow but not
// shrink again.
QSize ElidedLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

// Cuts from full_, not from text(), so widening brings characters back. Text given to setText()
// directly is lost at the next resize; use setFullText().
void ElidedLabel::elide() {
    // At zero width there is no room to measure against yet, so the text stays practically whole
    // until a resize.
    const int room = width() > 0 ? width() : 10000;
    setText(fontMetrics().elidedText(full_, mode_, room));
}
