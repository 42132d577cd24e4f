/*
 * Draws and drives small controls that views share: file icons, symbol tiles, a size label that
 * rolls to its new value, an animated check circle, and the box that asks before a deletion. The
 * setters return at once for an unchanged value; SizeText and CheckCircle animate a new one only
 * while visible and otherwise jump to it. confirmDelete words the question and passes it to
 * confirmAction, which opens the box without waiting and runs the action from the button's signal.
 */
#include "Views/Common/Controls.h"

#include "Core/Format.h"
#include "Platform/QtReveal.h"
#include "Views/Common/Springs.h"
#include "Views/Common/Symbols.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStandardPaths>

#include <array>
#include <cmath>
#include <mutex>
#include <numbers>
#include <sys/stat.h>
#include <utility>

// ---------------------------------------------------------------------------------------------------------------
// AppIcon

AppIcon::AppIcon(const std::optional<std::string>& url, QString fallback, QWidget* parent, double symbolSide)
    : QWidget(parent), symbolSide_(symbolSide) {
    setFixedSize(28, 28);
    struct stat st {};
    // lstat looks at the link itself, so a symbolic link whose target is gone still counts as
    // present. A path that cannot be examined leaves the icon null.
    if (url && ::lstat(url->c_str(), &st) == 0)
        icon_ = QtReveal::fileIcon(*url).pixmap(QSize(28, 28), devicePixelRatioF());
    // The fallback is stored only when there is no icon; paintEvent makes the same test and draws
    // the symbol just in that case.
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
    // Centres the symbol: a side of 14 in the 28 point widget starts at (28 - 14) / 2 = 7.
    const QRectF box((width() - symbolSide_) / 2, (height() - symbolSide_) / 2, symbolSide_, symbolSide_);
    Theme::drawSymbol(painter, box, symbol_, Theme::foreground(Theme::Level::secondary, palette()));
}

// ---------------------------------------------------------------------------------------------------------------
// IconTile

IconTile::IconTile(QString symbol, QColor color, qreal size, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), color_(std::move(color)), size_(size) {
    // Widgets have whole sizes, so a fraction is rounded up to keep the tile from being cut: 22.5
    // gives a widget of 23, in which the tile is still painted at 22.5.
    const int side = int(std::ceil(size_));
    setFixedSize(side, side);
}

void IconTile::setSymbol(const QString& symbol) {
    if (symbol == symbol_) return;
    symbol_ = symbol;
    update();
}

void IconTile::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

QSize IconTile::sizeHint() const {
    const int side = int(std::ceil(size_));
    return {side, side};
}

// Fits the largest centred square into the frame and scales the rest from it. A frame of 40 by 20
// gives a square of 20 starting 10 from the left, with corners of 4.8 and a symbol of 10. The
// caller's painter settings are saved and restored.
void IconTile::paint(QPainter& painter, const QRectF& frame, const QString& symbol, const QColor& color) {
    const double size = std::min(frame.width(), frame.height());
    const QRectF square(frame.center().x() - size / 2, frame.center().y() - size / 2, size, size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(square, size * 0.24, size * 0.24);
    const double symbolSide = size * 0.5;
    Theme::drawSymbol(painter,
                      QRectF(square.center().x() - symbolSide / 2, square.center().y() - symbolSide / 2,
                             symbolSide, symbolSide),
                      symbol, Qt::white);
    painter.restore();
}

void IconTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(0, 0, size_, size_), symbol_, color_);
}

// ---------------------------------------------------------------------------------------------------------------
// SizeText

SizeText::SizeText(int64_t bytes, const QFont& font, QWidget* parent)
    : QLabel(parent), bytes_(bytes), shown_(bytes) {
    setFont(font);
    showBytes(bytes);
}

// bytes_ is the target and shown_ what the label reads at the moment; they differ during a roll. A
// new roll starts from shown_, so a change of target midway does not jump: on the way from 0 to
// 100, a new target of 10 arriving at 40 rolls from 40 to 10.
void SizeText::setBytes(int64_t bytes) {
    if (bytes == bytes_) return;
    const int64_t from = shown_;
    bytes_ = bytes;
    // The earlier roll has to end first, or both would write to the label in turn.
    if (roll_) roll_->stop();
    if (!isVisible()) {
        showBytes(bytes);
        return;
    }
    auto* roll = Animation::make(this, Animation::reflow(), double(from), double(bytes));
    // The spring overshoots; a count shown past its target would be a size nothing has.
    const double low = double(std::min(from, bytes)), high = double(std::max(from, bytes));
    connect(roll, &QVariantAnimation::valueChanged, this, [this, low, high](const QVariant& v) {
        // Rolling from 100 to 200, a value of 150.6 shows 151 and an overshoot to 207.4 shows 200.
        showBytes(int64_t(std::llround(std::clamp(v.toDouble(), low, high))));
    });
    // Ends on the integer itself. The roll runs on doubles, which cannot hold every integer above
    // 2^53.
    connect(roll, &QVariantAnimation::finished, this, [this] { showBytes(bytes_); });
    roll_ = roll;
    roll->start(QAbstractAnimation::DeleteWhenStopped);
}

void SizeText::showBytes(int64_t bytes) {
    shown_ = bytes;
    setText(Theme::bytes(bytes));
}

// ---------------------------------------------------------------------------------------------------------------
// CheckCircle

namespace {

// Paints one moment of the change from previous to mode. Equal modes give the resting look.
void paintCheckCircle(QPainter& p, const QRectF& frame, CheckCircle::Mode previous, CheckCircle::Mode mode,
                      double progress, const QColor& tint, const QPalette& palette) {
    using Mode = CheckCircle::Mode;
    // Fill and outline are weights that add up to 1. From off to on at 0.25 the disc has 0.25 and
    // the outline 0.75. From on to partial the disc gets 0.75 + 0.25 = 1, so it stays solid and
    // only the symbol changes.
    const double t = std::clamp(progress, 0.0, 1.0);
    const bool wasFilled = previous != Mode::off, isFilled = mode != Mode::off;
    const double fill = (wasFilled ? 1 - t : 0) + (isFilled ? t : 0);
    const double outline = (wasFilled ? 0 : 1 - t) + (isFilled ? 0 : t);
    const QRectF circle(frame.center().x() - 10, frame.center().y() - 10, 20, 20);

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (outline > 0) {
        p.setOpacity(outline);
        p.setPen(QPen(Theme::foreground(Theme::Level::tertiary, palette), 1.5));
        p.setBrush(Qt::NoBrush);
        // The inset is half the pen's width, which keeps the stroke inside the 20 point circle.
        p.drawEllipse(circle.adjusted(0.75, 0.75, -0.75, -0.75));
    }
    if (fill > 0) {
        p.setOpacity(std::min(1.0, fill));
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawEllipse(circle);
    }
    // The symbol grows in from nothing about its centre while it fades in.
    auto symbol = [&](Mode m, double scale) {
        // The scale comes from the unclamped progress, so a spring's overshoot shows in the
        // symbol: at 1.1 the new one has a side of 12.1 with its opacity held at 1, and the old
        // one, at -0.1, is skipped here.
        if (m == Mode::off || scale <= 0) return;
        const double side = 11 * std::max(0.00001, scale);
        p.setOpacity(std::min(1.0, scale));
        Theme::drawFallbackSymbol(
            p, QRectF(circle.center().x() - side / 2, circle.center().y() - side / 2, side, side),
            m == Mode::on ? QStringLiteral("checkmark") : QStringLiteral("minus"), Qt::white);
    };
    if (previous == mode) {
        symbol(mode, 1);
    } else {
        symbol(previous, 1 - progress);
        symbol(mode, progress);
    }
    p.restore();
}

} // namespace

CheckCircle::CheckCircle(Mode mode, QColor tint, QWidget* parent)
    : QAbstractButton(parent), mode_(mode), previous_(mode), tint_(std::move(tint)) {
    setFixedSize(20, 20);
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab and pressed with Space; a click does not take the focus away from where it was.
    setFocusPolicy(Qt::TabFocus);
}

void CheckCircle::setMode(Mode mode) {
    if (mode == mode_) return;
    // Stopped first, or the earlier change would go on writing progress_ beside the new one.
    if (change_) change_->stop();
    previous_ = mode_;
    mode_ = mode;
    // Nobody would see the change, so the circle goes straight to its resting state: both modes
    // equal and progress 1.
    if (!isVisible()) {
        previous_ = mode_;
        progress_ = 1;
        update();
        return;
    }
    auto* change = Animation::make(this, Animation::snappyUI());
    connect(change, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        progress_ = v.toDouble();
        update();
    });
    connect(change, &QVariantAnimation::finished, this, [this] {
        previous_ = mode_;
        progress_ = 1;
        update();
    });
    change_ = change;
    // At 0 the old mode still counts in full. Left at 1 from the last change, a first paint could
    // show the new mode already complete.
    progress_ = 0;
    change->start(QAbstractAnimation::DeleteWhenStopped);
}

void CheckCircle::setTint(const QColor& tint) {
    if (tint == tint_) return;
    tint_ = tint;
    update();
}

void CheckCircle::paint(QPainter& painter, const QRectF& frame, Mode mode, const QColor& tint,
                        const QPalette& palette) {
    // The same mode at both ends with progress 1 is the resting look, so a caller can draw a
    // circle without any animation state.
    paintCheckCircle(painter, frame, mode, mode, 1, tint, palette);
}

void CheckCircle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintCheckCircle(painter, QRectF(rect()), previous_, mode_, progress_, tint_, palette());
    if (showsFocusRing(this)) {
        const QPointF c = QRectF(rect()).center();
        if (std::min(width(), height()) >= 24) {
            // A circle whose owner gave it room around the 20 points wears the ring outside it.
            painter.setRenderHint(QPainter::Antialiasing);
            QColor ring = Theme::accent();
            ring.setAlphaF(0.6f);
            painter.setPen(QPen(ring, 2.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(c, 11.75, 11.75);
        } else {
            paintFocusRing(painter, QRectF(c.x() - 10, c.y() - 10, 20, 20), 10);
            if (mode_ != Mode::off) {
                // On the filled circle the ring alone would vanish into the tint.
                painter.setPen(QPen(QColor(255, 255, 255, 200), 1.5));
                painter.setBrush(Qt::NoBrush);
                painter.drawEllipse(c, 7, 7);
            }
        }
    }
}

// Qt sets this attribute on the window when the focus moves by keyboard, so focus gained with the
// mouse alone draws no ring.
bool showsFocusRing(const QWidget* widget) {
    return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void paintFocusRing(QPainter& painter, const QRectF& frame, qreal radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ring = Theme::accent();
    ring.setAlphaF(0.6f);
    painter.setPen(QPen(ring, 2.5));
    painter.setBrush(Qt::NoBrush);
    // The inset of half the pen's width keeps the ring inside the frame, and the radius shrinks
    // with it so the corners stay parallel. A 20 point frame with radius 10 becomes 17.5 with
    // 8.75, still a circle.
    painter.drawRoundedRect(frame.adjusted(1.25, 1.25, -1.25, -1.25), radius - 1.25, radius - 1.25);
    painter.restore();
}

// Only the 20 point disc reacts, even in a larger widget. Adding 0.5 tests the middle of the
// pixel: in a 20 by 20 widget the corner pixel (0, 0) gives 90.25 + 90.25 = 180.5 and misses,
// while (10, 0) gives 0.25 + 90.25 = 90.5 and hits.
bool CheckCircle::hitButton(const QPoint& pos) const {
    const QPointF d = QPointF(pos) + QPointF(0.5, 0.5) - QRectF(rect()).center();
    return d.x() * d.x() + d.y() * d.y() <= 10.0 * 10.0;
}

// ---------------------------------------------------------------------------------------------------------------
// Delete confirmation

namespace DeleteConfirmation {

QString countText(int64_t count) {
    if (count == 1) return QStringLiteral("1 elemento");
    return QString::number(count) + QStringLiteral(" elementos");
}

QString title(int64_t count, int64_t size, const QString& verb) {
    return QStringLiteral("¿") + verb + QLatin1Char(' ') + countText(count) + QStringLiteral(" (") +
           Theme::bytes(size) + QStringLiteral(")?");
}

QString message() {
    return QStringLiteral(
        "Se borrará para siempre, sin pasar por la Papelera. Esta acción no se puede deshacer.");
}

} // namespace DeleteConfirmation

// Returns while the box is still open, so the answer arrives only through the action. The box
// deletes itself when closed; a caller that keeps the pointer needs one that notices, such as a
// QPointer.
QMessageBox* confirmAction(QWidget* parent, const QString& title, const QString& message, const QString& verb,
                           std::function<void()> action) {
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Quon"));
    box->setText(title);
    box->setInformativeText(message);
    // Qt's box wraps the message at the title's width; the warning reads better on two lines.
    box->setStyleSheet(
        QStringLiteral("QLabel#qt_msgbox_label, QLabel#qt_msgbox_informativelabel { min-width: 300px; }"));
    QPushButton* confirm = box->addButton(verb, QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    confirm->setObjectName(QStringLiteral("confirm"));
    cancel->setObjectName(QStringLiteral("cancel"));
    // Cancel answers both Return and Escape, so a key pressed by habit deletes nothing.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [confirm, action = std::move(action)](QAbstractButton* b) {
                         // The action runs for the confirm button alone, and an empty one is
                         // allowed: the box then just closes.
                         if (b == confirm && action) action();
                     });
    // With a parent the box blocks that window; without one there is no window to tie it to, so it
    // blocks the whole application.
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box->open();
    return box;
}

// The verb goes into the question and onto the button, so both name the same act.
QMessageBox* confirmDelete(QWidget* parent, int64_t count, int64_t size, const QString& verb,
                           std::function<void()> action) {
    return confirmAction(parent, DeleteConfirmation::title(count, size, verb), DeleteConfirmation::message(),
                         verb, std::move(action));
}

QMessageBox* confirmDelete(QWidget* parent, int64_t count, int64_t size, std::function<void()> action) {
    return confirmDelete(parent, count, size, QStringLiteral("Eliminar"), std::move(action));
}
