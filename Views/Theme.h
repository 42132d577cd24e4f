#pragma once
// The kit every pane shares: named colours, text styles, system symbols, the four springs, feedback,
// the symbol tile, the byte text, the selection circle and the delete confirmation.
#include "Core/Colors.h"

#include <QAbstractButton>
#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantAnimation>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QMessageBox;
class QPainter;

namespace Theme {

// The named colours as the platform draws them.
[[nodiscard]] QColor color(NamedColor c);
// The application's accent colour (the tint of selections and of the disk bar below 75 %).
[[nodiscard]] QColor accent();

// The one text of a byte count, as Core's Bytes::string writes it.
[[nodiscard]] QString bytes(int64_t count);

// Foreground levels: the text colour at falling strength (secondary text, faint outlines, fills).
enum class Level { primary, secondary, tertiary, quaternary };
[[nodiscard]] QColor foreground(Level level, const QPalette& palette = QPalette());

// Text styles, scaled from the application font as the platform scales its own.
enum class TextStyle {
    largeTitle,
    title,
    title2,
    title3,
    headline,
    body,
    callout,
    subheadline,
    footnote,
    caption
};
[[nodiscard]] QFont font(TextStyle style, QFont::Weight weight = QFont::Normal);

// System symbols. Names stay the program's own ("trash.fill"); the table turns them into freedesktop theme
// icons, tried in order. A symbol the theme lacks is drawn by hand, so nothing is ever left blank.
[[nodiscard]] QStringList themeIconNames(const QString& symbol);
// Whether the installed theme supplies the symbol (otherwise it is drawn).
[[nodiscard]] bool themeHasSymbol(const QString& symbol);
// Draws the symbol in one colour, fitted and centred in `box`.
void drawSymbol(QPainter& painter, const QRectF& box, const QString& symbol, const QColor& color);
// The hand-drawn form alone (what shows when the theme has no icon).
void drawFallbackSymbol(QPainter& painter, const QRectF& box, const QString& symbol, const QColor& color);
[[nodiscard]] QPixmap symbolPixmap(const QString& symbol, int size, const QColor& color, qreal dpr = 1.0);
[[nodiscard]] QIcon symbolIcon(const QString& symbol, const QColor& color, int size = 32);
// A desktop without an icon theme of its own still gets the symbolic icons when they are installed.
void setUpIconTheme();

} // namespace Theme

// A damped spring as an easing curve: `response` is the period in seconds, `dampingFraction` the damping
// relative to critical damping. Built once; the curve runs for `durationMs()`, until the motion has settled.
struct Spring {
    double response = 0.5;
    double dampingFraction = 1.0;
    int id = -1; // which shared spring; the curve functions are per spring

    // Progress from 0 towards 1 after `seconds`.
    [[nodiscard]] double value(double seconds) const;
    // Time until the motion stays within 0.1 % of its target.
    [[nodiscard]] int durationMs() const;
    [[nodiscard]] QEasingCurve easing() const;
};

namespace Animation {
[[nodiscard]] const Spring& snappyUI();
[[nodiscard]] const Spring& emphasis();
[[nodiscard]] const Spring& reflow();
[[nodiscard]] const Spring& zoom();
// A value running from `from` to `to` over the spring's time and curve, owned by `owner`; not yet started.
[[nodiscard]] QVariantAnimation* make(QObject* owner, const Spring& spring, double from = 0, double to = 1);
// Runs `property` of `target` to `to` with the spring; the animation deletes itself when done.
QVariantAnimation* animate(QObject* target, const QByteArray& property, const QVariant& to,
                           const Spring& spring);
} // namespace Animation

// Trackpad feedback has no device here: each call is recorded and nothing else happens.
namespace Haptics {
enum class Feedback { tap, commit };
struct Record {
    int taps = 0;
    int commits = 0;
    std::optional<Feedback> last;
};
void tap();
void commit();
[[nodiscard]] const Record& record();
void resetRecord();
} // namespace Haptics

// A system symbol in white on a rounded tile of `color`.
class IconTile : public QWidget {
    Q_OBJECT
  public:
    explicit IconTile(QString symbol, QColor color, qreal size = 28, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    void setColor(const QColor& color);
    [[nodiscard]] QString symbol() const { return symbol_; }
    [[nodiscard]] QColor color() const { return color_; }
    [[nodiscard]] qreal tileSize() const { return size_; }
    [[nodiscard]] qreal symbolSize() const { return size_ * 0.5; }
    [[nodiscard]] qreal cornerRadius() const { return size_ * 0.24; }

    // For item delegates: the same tile in `frame`.
    static void paint(QPainter& painter, const QRectF& frame, const QString& symbol, const QColor& color);

    [[nodiscard]] QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString symbol_;
    QColor color_;
    qreal size_;
};

// A byte count as its one text; while on screen a new count rolls from the old one.
class SizeText : public QLabel {
    Q_OBJECT
  public:
    explicit SizeText(int64_t bytes = 0, const QFont& font = Theme::font(Theme::TextStyle::body),
                      QWidget* parent = nullptr);

    void setBytes(int64_t bytes);
    [[nodiscard]] int64_t bytes() const { return bytes_; }

  private:
    void showBytes(int64_t bytes);

    int64_t bytes_ = 0;
    int64_t shown_ = 0;
    QPointer<QVariantAnimation> roll_;
};

// The three-state selection circle. A press anywhere inside the circle counts; the row decides what it does.
class CheckCircle : public QAbstractButton {
    Q_OBJECT
  public:
    enum class Mode { off, partial, on };

    explicit CheckCircle(Mode mode = Mode::off, QColor tint = Theme::accent(), QWidget* parent = nullptr);

    void setMode(Mode mode);
    [[nodiscard]] Mode mode() const { return mode_; }
    void setTint(const QColor& tint);
    [[nodiscard]] QColor tint() const { return tint_; }

    // For item delegates: the settled picture of `mode` in a 20 × 20 `frame`.
    static void paint(QPainter& painter, const QRectF& frame, Mode mode, const QColor& tint,
                      const QPalette& palette = QPalette());

    [[nodiscard]] QSize sizeHint() const override { return {20, 20}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    [[nodiscard]] bool hitButton(const QPoint& pos) const override;

  private:
    Mode mode_;
    Mode previous_;
    QColor tint_;
    double progress_ = 1.0; // 0 = previous mode, 1 = current mode
    QPointer<QVariantAnimation> change_;
};

// The confirmation before every deletion of the user's files.
namespace DeleteConfirmation {
// "1 elemento", otherwise the plain count and " elementos".
[[nodiscard]] QString countText(int64_t count);
// "¿Eliminar 3 elementos (1,2 GB)?"
[[nodiscard]] QString title(int64_t count, int64_t size, const QString& verb = QStringLiteral("Eliminar"));
[[nodiscard]] QString message();
} // namespace DeleteConfirmation

// Shows the confirmation over `parent` and returns it at once. The verb button runs `action` once;
// "Cancelar" is the default and the escape button, so Return never deletes. Either button closes it.
QMessageBox* confirmDelete(QWidget* parent, int64_t count, int64_t size, const QString& verb,
                           std::function<void()> action);
QMessageBox* confirmDelete(QWidget* parent, int64_t count, int64_t size, std::function<void()> action);
