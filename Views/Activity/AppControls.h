#pragma once
// What the activity pane and the tray panel share for one running application: its icon, the four action
// buttons, the context menu, the force-quit confirmation, the sort picker and the bar of the tiles and
// meters.
#include "App/Models/ActivityModel.h"

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QButtonGroup;
class QKeyEvent;
class QMenu;
class QMessageBox;

// The icon of the application's bundle, the "app" symbol when it has none.
[[nodiscard]] QIcon appIcon(const AppUsage& app);

// Return and Enter press a focused button as Space does.
bool pressOnReturn(QAbstractButton* button, QKeyEvent* event);

// A borderless round button showing one symbol in its tint, its title as the tooltip.
class SymbolButton : public QAbstractButton {
    Q_OBJECT
  public:
    SymbolButton(const QString& title, const QString& symbol, QColor tint, QWidget* parent = nullptr);
    void setSymbol(const QString& title, const QString& symbol);
    [[nodiscard]] QString symbol() const { return symbol_; }
    [[nodiscard]] QSize sizeHint() const override { return {22, 22}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    [[nodiscard]] bool hitButton(const QPoint& pos) const override;

  private:
    QString symbol_;
    QColor tint_;
    bool hover_ = false;
};

// Minimise, hide or show, quit, and force quit (which only asks the owner to confirm).
class AppActions : public QWidget {
    Q_OBJECT
  public:
    AppActions(ActivityModel* model, AppUsage app, bool compact = false,
               std::function<void()> onForceQuit = {}, QWidget* parent = nullptr);
    void setApp(const AppUsage& app);
    [[nodiscard]] const AppUsage& app() const { return app_; }

  private:
    QPointer<ActivityModel> model_;
    AppUsage app_;
    SymbolButton* hide_;
};

namespace AppMenu {
// Traer al frente, Minimizar ventanas, Ocultar or Mostrar, Salir, Forzar salida… (which calls onForceQuit).
QMenu* make(ActivityModel* model, const AppUsage& app, std::function<void()> onForceQuit,
            QWidget* parent = nullptr);
} // namespace AppMenu

// Asks before forcing `target` to quit and calls `perform` with it on "Forzar salida". The box is named for
// the application it was opened for, whatever happens to it meanwhile. "Cancelar" is the default and the
// escape button, so Return never force-quits. With no parent the box is a window of its own, in front.
QMessageBox* forceQuitAlert(QWidget* parent, const std::optional<AppUsage>& target,
                            std::function<void(const AppUsage&)> perform);

// The segmented "CPU" / "Memoria" picker, writing the model's one sort.
class SortPicker : public QWidget {
    Q_OBJECT
  public:
    explicit SortPicker(ActivityModel* model, bool small = false, QWidget* parent = nullptr);
    [[nodiscard]] QAbstractButton* segment(ActivityModel::Sort sort) const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void refresh();
    QPointer<ActivityModel> model_;
    QButtonGroup* group_;
};

// A thin rounded bar filled to a fraction of its width.
class LinearBar : public QWidget {
    Q_OBJECT
  public:
    explicit LinearBar(QColor tint, int thickness = 6, QWidget* parent = nullptr);
    void setFraction(double fraction); // held to 0…1
    [[nodiscard]] double fraction() const { return fraction_; }
    void setTint(const QColor& tint);
    [[nodiscard]] QColor tint() const { return tint_; }
    [[nodiscard]] QSize sizeHint() const override { return {80, thickness_}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor tint_;
    int thickness_;
    double fraction_ = 0;
};
