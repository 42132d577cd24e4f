/*
 * Draws the on/off switch by hand, runs the menu button and builds the small layout pieces shared
 * by the pane's pages. The switch keeps one flag that setOn() changes and paintEvent() reads. The
 * menu button owns a single QMenu that is emptied and refilled through the builder on each
 * opening, so setBuilder() has to be called before the menu can hold entries.
 */
#include "Views/Performance/PerformanceWidgets.h"

#include "Views/Common/Form.h"
#include "Views/Common/Symbols.h"
#include "Views/Common/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <utility>

Switch::Switch(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    // The size is fixed at 38 by 22, and paintEvent() derives its geometry from it.
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::TabFocus);
}

// Repaints only on a real change and emits no signal, so an owner can call it from a model update
// without starting a loop.
void Switch::setOn(bool on) {
    if (on == on_) return;
    on_ = on;
    update();
}

void Switch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath pill;
    pill.addRoundedRect(track, track.height() / 2, track.height() / 2);
    painter.fillPath(pill, on_ ? Theme::color(NamedColor::green)
                               : Theme::foreground(Theme::Level::tertiary, palette()));
    // With the 38 by 22 widget the track is 36 by 20 starting at (1, 1), so the knob is 16 across.
    // Its left edge is at 37 - 2 - 16 = 19 when on and at 1 + 2 = 3 when off, which leaves a gap
    // of 2 on either side.
    const double d = track.height() - 4;
    const double x = on_ ? track.right() - 2 - d : track.left() + 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, d, d));
}

MenuButton::MenuButton(QWidget* parent) : QToolButton(parent), menu_(new QMenu(this)) {
    setAutoRaise(true);
    setIcon(Theme::symbolIcon(QStringLiteral("ellipsis.circle"), Theme::foreground(Theme::Level::secondary)));
    setPopupMode(QToolButton::InstantPopup);
    setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    setMenu(menu_);
    connect(menu_, &QMenu::aboutToShow, this, [this] { (void)freshMenu(); });
}

void MenuButton::setBuilder(std::function<void(QMenu*)> build) {
    build_ = std::move(build);
}

// Clearing first keeps entries from piling up over repeated openings. Without a builder the menu
// comes back empty.
QMenu* MenuButton::freshMenu() {
    menu_->clear();
    if (build_) build_(menu_);
    return menu_;
}

namespace PerformanceLayout {
// "A & B" becomes "A && B", which a menu draws as "A & B".
QString menuTitle(const QString& text) {
    return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void addFooter(FormSection* section, QWidget* footer) {
    footer->setParent(section);
    footer->setObjectName(QStringLiteral("sectionFooter"));
    section->layout()->addWidget(footer);
}

// The row is returned without a parent, so the caller must put it in a layout or section that
// takes it over. `text` and `button` become its children.
QWidget* warningRow(QLabel* text, QPushButton* button, int margin) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, margin, 0, margin);
    line->setSpacing(6);
    auto* warn = new QLabel;
    warn->setPixmap(Theme::symbolPixmap(QStringLiteral("exclamationmark.triangle.fill"), 14,
                                        Theme::color(NamedColor::orange), row->devicePixelRatioF()));
    line->addWidget(warn);
    Form::tint(text, Theme::color(NamedColor::orange));
    line->addWidget(text);
    line->addStretch(1);
    Form::glass(button);
    line->addWidget(button);
    return row;
}
} // namespace PerformanceLayout
