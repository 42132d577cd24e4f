#pragma once
// System symbols: the program's own names ("trash.fill") turned into freedesktop theme icons, drawn by hand
// where the theme has none, and the widget that shows one.
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

class QPainter;

namespace Theme {

// System symbols. Names stay the program's own ("trash.fill"); the table turns them into freedesktop theme
// icons, tried in order. A symbol the theme lacks is drawn by hand, so nothing is ever left blank.
[[nodiscard]] QStringList themeIconNames(const QString& symbol);
// Where a symbol's picture comes from: the icon theme, a small drawing of ours in the resources (":/symbols/
// NAME.svg"), a glyph drawn in code, or, for a name nothing knows, its first letter in a box.
enum class SymbolSource { theme, bundled, drawn, letter };
[[nodiscard]] SymbolSource symbolSource(const QString& symbol);
// Draws the symbol in one colour, fitted and centred in `box`.
void drawSymbol(QPainter& painter, const QRectF& box, const QString& symbol, const QColor& color);
// The hand-drawn form alone (what shows when the theme has no icon).
void drawFallbackSymbol(QPainter& painter, const QRectF& box, const QString& symbol, const QColor& color);
[[nodiscard]] QPixmap symbolPixmap(const QString& symbol, int size, const QColor& color, qreal dpr = 1.0);
[[nodiscard]] QIcon symbolIcon(const QString& symbol, const QColor& color, int size = 32);
// A desktop without an icon theme of its own still gets the symbolic icons when they are installed.
void setUpIconTheme();

} // namespace Theme

// A system symbol drawn at a fixed size in one colour.
class SymbolLabel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal scale READ scale WRITE setScale)
  public:
    SymbolLabel(QString symbol, int size, QColor color, QWidget* parent = nullptr);
    void setSymbol(const QString& symbol, const QColor& color);
    [[nodiscard]] QString symbol() const { return symbol_; }
    [[nodiscard]] QColor color() const { return color_; }
    [[nodiscard]] qreal scale() const { return scale_; }
    void setScale(qreal scale);
    [[nodiscard]] QSize sizeHint() const override { return {size_, size_}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString symbol_;
    int size_;
    QColor color_;
    qreal scale_ = 1;
};
