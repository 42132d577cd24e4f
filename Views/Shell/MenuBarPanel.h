#pragma once
// The panel the tray icon opens, closing like a menu when it loses focus: free space, the disk and memory
// meters, the seven busiest applications, and the program's commands.
#include "App/Models/ActivityModel.h"
#include "App/Models/AppState.h"
#include "Views/Shell/ChangelogView.h"

#include <QAbstractButton>
#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QRect>

#include <functional>
#include <vector>

class AppActions;
class LinearBar;
class QLabel;
class QMenu;
class QMessageBox;
class QVBoxLayout;
class MenuAppRow;
class MenuRow;
class Meter;
class ToggleSwitch;

// What the panel asks of the program around it.
struct MenuBarPanelActions {
    OpenWindow openWindow;
    std::function<void()> checkForUpdates;
    // Ends the program; the application's own quit when not given.
    std::function<void()> quit;
};

class MenuBarPanel : public QFrame {
    Q_OBJECT
  public:
    MenuBarPanel(AppState& state, MenuBarPanelActions actions, QWidget* parent = nullptr);

    // Re-reads the disk figures, then shows the panel below the tray icon (`icon`; by the pointer when the
    // icon's place is unknown), kept on its screen.
    void present(const QRect& icon);

    // The application rows shown, busiest first.
    [[nodiscard]] std::vector<MenuAppRow*> appRows() const { return appRows_; }
    // The force-quit question last asked from a row, while it is open.
    [[nodiscard]] QMessageBox* confirmation() const { return confirmation_; }
    // Asks before forcing this copy of the application to quit; the model acts only on "Forzar salida".
    void askForceQuit(const AppUsage& app);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void refreshHeader();
    void refreshApps();
    void refreshCleanup();
    void openMain();

    AppState& state_;
    QPointer<ActivityModel> model_;
    MenuBarPanelActions actions_;
    QLabel* available_;
    Meter* disk_;
    Meter* memory_;
    QVBoxLayout* appList_;
    std::vector<MenuAppRow*> appRows_;
    MenuRow* cleanup_;
    ToggleSwitch* launchAtLogin_;
    QPointer<QMessageBox> confirmation_;
    bool wasActive_ = false;
};

// One command of the panel: an optional symbol in a faint circle, the title, an optional shortcut text;
// a faint rounded fill under the pointer.
class MenuRow : public QPushButton {
    Q_OBJECT
  public:
    MenuRow(const QString& symbol, const QString& title, const QString& shortcut = {},
            QWidget* parent = nullptr);
    [[nodiscard]] QString symbol() const { return symbol_; }
    [[nodiscard]] QString shortcutText() const { return shortcut_; }
    [[nodiscard]] bool hover() const { return hover_; }
    [[nodiscard]] QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    QString symbol_;
    QString shortcut_;
    bool hover_ = false;
};

// The small on/off switch.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
  public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override { return {28, 16}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// A label, a bar red above 0.9, and the rounded percentage.
class Meter : public QWidget {
    Q_OBJECT
  public:
    explicit Meter(const QString& label, QWidget* parent = nullptr);
    void setValue(double value);
    [[nodiscard]] double value() const { return value_; }
    [[nodiscard]] QString percentText() const;
    [[nodiscard]] QColor barTint() const;

  private:
    double value_ = -1;
    LinearBar* bar_;
    QLabel* percent_;
};

// One application: icon, name (half-faded when hidden) and its figure, which gives way to the four action
// buttons under the pointer or while the row holds the keyboard focus. A click or Return brings it to the
// front.
class MenuAppRow : public QWidget {
    Q_OBJECT
  public:
    MenuAppRow(ActivityModel* model, const AppUsage& app, std::function<void(const AppUsage&)> onForceQuit,
               std::function<void()> afterActivate, QWidget* parent = nullptr);
    ~MenuAppRow() override;
    void setApp(const AppUsage& app);
    [[nodiscard]] const AppUsage& app() const { return app_; }
    [[nodiscard]] bool hover() const { return hover_; }
    [[nodiscard]] QLabel* nameLabel() const { return name_; }
    [[nodiscard]] QLabel* valueLabel() const { return value_; }
    [[nodiscard]] QWidget* actions() const;
    // The context menu of this row's application.
    QMenu* menu();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void refresh();
    void showActions();

    QPointer<ActivityModel> model_;
    AppUsage app_;
    std::function<void(const AppUsage&)> onForceQuit_;
    std::function<void()> afterActivate_;
    QLabel* icon_;
    QLabel* name_;
    QLabel* value_;
    AppActions* actions_;
    bool hover_ = false;
    QMetaObject::Connection focusWatch_;
};
