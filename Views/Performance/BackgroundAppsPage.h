#pragma once
// "Permitidas en segundo plano": the system's background-item list, read only when asked, each entry with
// its status and menu, and clearing the whole list after a confirmation.
#include "Core/Background/BackgroundItems.h"
#include "Views/Performance/PerformanceActions.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>

class AppState;
class FormSection;
class MenuButton;
class PaneHeader;
class QMenu;
class QPushButton;

class BackgroundAppRow : public QWidget {
    Q_OBJECT
  public:
    BackgroundAppRow(AppState& state, BackgroundApp app, PerformanceActions actions,
                     std::function<void()> onRemoveOrphan, QWidget* parent = nullptr);
    [[nodiscard]] const BackgroundApp& app() const { return app_; }
    // The actions menu as it opens now.
    [[nodiscard]] QMenu* menu();

  private:
    void fill(QMenu* menu);

    AppState& state_;
    BackgroundApp app_;
    PerformanceActions actions_;
    std::function<void()> onRemoveOrphan_;
    MenuButton* button_;
};

class BackgroundAppsPage : public QWidget {
    Q_OBJECT
  public:
    BackgroundAppsPage(AppState& state, PerformanceActions actions, std::function<void()> back,
                       QWidget* parent = nullptr);
    [[nodiscard]] QMessageBox* confirmation() const { return confirmation_; }
    // Shows the clearing question (the footer's button and an orphan's menu entry).
    void confirmReset();

  private:
    void rebuildStatus();
    void rebuildList();

    AppState& state_;
    PerformanceActions actions_;
    FormSection* status_;
    FormSection* list_;
    QWidget* orphanLine_;
    class QLabel* orphanText_;
    QPushButton* clear_;
    QPointer<QMessageBox> confirmation_;
};
