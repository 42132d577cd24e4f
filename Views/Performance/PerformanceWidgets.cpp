#include "Views/Performance/PerformanceWidgets.h"

#include "Platform/QtReveal.h"
#include "Views/Common/Form.h"
#include "Views/Common/Symbols.h"
#include "Views/Common/Theme.h"

#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <sys/stat.h>
#include <utility>

namespace {
bool somethingAt(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}
} // namespace

AppIcon::AppIcon(const std::optional<std::string>& url, QString fallback, QWidget* parent) : QWidget(parent) {
    setFixedSize(28, 28);
    if (url && somethingAt(*url)) icon_ = QtReveal::fileIcon(*url).pixmap(QSize(28, 28), devicePixelRatioF());
    if (icon_.isNull()) symbol_ = std::move(fallback);
}

void AppIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!icon_.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(rect(), icon_);
        return;
    }
    QPainterPath tile;
    tile.addRoundedRect(QRectF(rect()), 7, 7);
    painter.fillPath(tile, Theme::foreground(Theme::Level::quaternary, palette()));
    const double side = 14;
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    Theme::drawSymbol(painter, box, symbol_, Theme::foreground(Theme::Level::secondary, palette()));
}

Switch::Switch(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::TabFocus);
}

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

QMenu* MenuButton::freshMenu() {
    menu_->clear();
    if (build_) build_(menu_);
    return menu_;
}

namespace PerformanceLayout {
QString menuTitle(const QString& text) {
    return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void addFooter(FormSection* section, QWidget* footer) {
    footer->setParent(section);
    footer->setObjectName(QStringLiteral("sectionFooter"));
    section->layout()->addWidget(footer);
}
} // namespace PerformanceLayout
