#pragma once
// The controls every pane shares: the symbol tile, the byte text, the selection circle and the delete
// confirmation.
#include "Views/Common/Theme.h"

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QMessageBox;
class QPainter;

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

// 28 × 28: the icon of the file at `url` when something is there, else `fallback` at `symbolSide` points on a
// faint tile.
class AppIcon : public QWidget {
    Q_OBJECT
  public:
    AppIcon(const std::optional<std::string>& url, QString fallback, QWidget* parent = nullptr,
            double symbolSide = 14);
    // Empty when the file's icon shows.
    [[nodiscard]] QString symbol() const { return symbol_; }
    [[nodiscard]] QSize sizeHint() const override { return {28, 28}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString symbol_;
    QPixmap icon_;
    double symbolSide_;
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
// It takes no focus unless its owner gives it a focus policy (and a few points of room for the focus ring).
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

// The keyboard focus ring hugging `frame`, in the accent colour.
void paintFocusRing(QPainter& painter, const QRectF& frame, qreal radius);
// Whether `widget` shows its ring: it has the focus and the user has been moving it with the keyboard.
[[nodiscard]] bool showsFocusRing(const QWidget* widget);

// The confirmation before every deletion of the user's files.
namespace DeleteConfirmation {
// "1 elemento", otherwise the plain count and " elementos".
[[nodiscard]] QString countText(int64_t count);
// "¿Eliminar 3 elementos (1,2 GB)?"
[[nodiscard]] QString title(int64_t count, int64_t size, const QString& verb = QStringLiteral("Eliminar"));
[[nodiscard]] QString message();
} // namespace DeleteConfirmation

// Shows a question over `parent` and returns it at once: `verb` (destructive) runs `action` once,
// "Cancelar" is the default and the escape button, so Return never acts. Either button closes it.
QMessageBox* confirmAction(QWidget* parent, const QString& title, const QString& message, const QString& verb,
                           std::function<void()> action);

// Shows the confirmation over `parent` and returns it at once. The verb button runs `action` once;
// "Cancelar" is the default and the escape button, so Return never deletes. Either button closes it.
QMessageBox* confirmDelete(QWidget* parent, int64_t count, int64_t size, const QString& verb,
                           std::function<void()> action);
QMessageBox* confirmDelete(QWidget* parent, int64_t count, int64_t size, std::function<void()> action);
