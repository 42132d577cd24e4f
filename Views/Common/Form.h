#pragma once
// The parts of a pane laid out as a grouped form: the title bar with its toolbar, a scrolling column of
// sections (a header, a rounded card of rows, a footer), the small progress spinner and the button styles.
#include "Views/Common/Controls.h"
#include "Views/Common/Springs.h"
#include "Views/Common/Symbols.h"
#include "Views/Common/Theme.h"

#include <QAbstractButton>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QString>
#include <QWidget>

class QBoxLayout;
class QHBoxLayout;
class QTimer;
class QVBoxLayout;

namespace Form {
// The filled button of a pane's main action, in the accent colour.
void prominent(QPushButton* button);
// The filled red button of a destructive action.
void destructive(QPushButton* button);
// A quiet button on a faint fill.
void glass(QPushButton* button);
// A button drawn as a link.
void link(QPushButton* button);
// The "Analizar de nuevo" button of a pane's title bar, in the glass style.
[[nodiscard]] QPushButton* rescanButton(QWidget* parent);
// Return and Enter press `button` whenever its window is active and no dialog is over it, wherever the
// focus is, but only while the button shows and can be pressed.
void defaultAction(QAbstractButton* button);
// A label in one of the theme's text styles and foreground levels.
QLabel* label(const QString& text, Theme::TextStyle style, Theme::Level level = Theme::Level::primary,
              QFont::Weight weight = QFont::Normal, QWidget* parent = nullptr);
// A plain-text label in `font`, coloured through its palette.
QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent);
// A tooltip that shows `text` as it stands, a name or path that looks like markup included.
[[nodiscard]] QString plainToolTip(const QString& text);
// The system font at `points` of the platform's scale (where body text is 13 points).
[[nodiscard]] QFont systemFont(double points, QFont::Weight weight = QFont::Normal);
// Gives a label a foreground level of the theme.
void tint(QWidget* widget, Theme::Level level);
void tint(QWidget* widget, const QColor& color);
} // namespace Form

// The pane's navigation title and subtitle, with toolbar items at the trailing edge.
class PaneHeader : public QWidget {
    Q_OBJECT
  public:
    explicit PaneHeader(const QString& title, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString subtitle() const;
    // Before the title (a back button).
    void addLeading(QWidget* widget);
    // At the trailing edge, in the order added.
    void addTrailing(QWidget* widget);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QHBoxLayout* row_;
    QLabel* title_;
    QLabel* subtitle_;
    int leading_ = 0;
};

// One section: an optional header, a rounded card holding rows with dividers, an optional footer.
class FormSection : public QWidget {
    Q_OBJECT
  public:
    explicit FormSection(QWidget* parent = nullptr);

    void setHeader(const QString& text);
    void setHeader(QWidget* header);
    void setFooter(const QString& text);
    void addRow(QWidget* row);
    // Takes every row out; they are deleted later, so one may still be running its own signal.
    void clearRows();
    [[nodiscard]] int rowCount() const { return rows_; }

  private:
    QVBoxLayout* column_;
    QFrame* card_;
    QVBoxLayout* cardRows_;
    QWidget* header_ = nullptr;
    QLabel* footer_ = nullptr;
    int rows_ = 0;
};

// The scrolling column of sections.
class FormPage : public QScrollArea {
    Q_OBJECT
  public:
    explicit FormPage(QWidget* parent = nullptr);
    FormSection* addSection();

  private:
    QVBoxLayout* column_;
};

// A plain button whose label is a row of widgets; presses anywhere on it count.
class RowButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit RowButton(QWidget* parent = nullptr);
    [[nodiscard]] QHBoxLayout* row() const { return row_; }
    // The widget lets presses through to the button.
    void addWidget(QWidget* widget, int stretch = 0);
    void addStretch(int stretch = 1);
    void addLayout(QBoxLayout* layout);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QHBoxLayout* row_;
};

// One line of text shortened to the label's width, in the middle by default.
class ElidedLabel : public QLabel {
    Q_OBJECT
  public:
    explicit ElidedLabel(QString text = {}, Qt::TextElideMode mode = Qt::ElideMiddle,
                         QWidget* parent = nullptr);
    void setFullText(const QString& text);
    [[nodiscard]] const QString& fullText() const { return full_; }
    [[nodiscard]] QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void elide();
    QString full_;
    Qt::TextElideMode mode_;
};

// The small indeterminate progress indicator.
class Spinner : public QWidget {
    Q_OBJECT
  public:
    explicit Spinner(int size = 16, QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override { return {size_, size_}; }
    // The spokes' colour; the text colour unless set.
    void setColor(const QColor& color);
    // A hidden spinner centred inside `button`, white as the prominent button's text, shown in place of the
    // text while the button's action runs.
    static Spinner* inside(QPushButton* button, int size);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    int size_;
    int step_ = 0;
    QColor color_;
    QTimer* timer_;
};
