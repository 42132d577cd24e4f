#pragma once
// Small widgets of the performance pane and its pages: the on/off switch, the "…" menu button, and a
// section footer made of widgets.
#include <QAbstractButton>
#include <QPixmap>
#include <QString>
#include <QToolButton>
#include <QWidget>
#include <optional>
#include <string>

class FormSection;
class QLabel;
class QMenu;
class QPushButton;

// An on/off switch that shows what it is told: a click only asks (`clicked`), the owner sets the state.
class Switch : public QAbstractButton {
    Q_OBJECT
  public:
    explicit Switch(QWidget* parent = nullptr);
    void setOn(bool on);
    [[nodiscard]] bool isOn() const { return on_; }
    [[nodiscard]] QSize sizeHint() const override { return {38, 22}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool on_ = false;
};

// The borderless "ellipsis.circle" button that opens `menu` (rebuilt by `build` each time it opens).
class MenuButton : public QToolButton {
    Q_OBJECT
  public:
    explicit MenuButton(QWidget* parent = nullptr);
    // Fills the menu just before it shows, so it reflects the row's current values.
    void setBuilder(std::function<void(QMenu*)> build);
    // Built afresh (for tests and for the press).
    [[nodiscard]] QMenu* freshMenu();

  private:
    std::function<void(QMenu*)> build_;
    QMenu* menu_;
};

namespace PerformanceLayout {
// Outside text as a menu entry's title: an "&" is shown, not taken for a shortcut mark.
[[nodiscard]] QString menuTitle(const QString& text);
// Puts `footer` below the section's card, where a text footer goes.
void addFooter(FormSection* section, QWidget* footer);
// A warning in orange: the warning sign, `text` (tinted here) and `button` at the end, `margin` above and
// below.
[[nodiscard]] QWidget* warningRow(QLabel* text, QPushButton* button, int margin);
} // namespace PerformanceLayout
