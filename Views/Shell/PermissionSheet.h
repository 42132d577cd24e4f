#pragma once
// The sheet that guides the user to Full Disk Access.
#include "App/Models/AppState.h"

#include <QDialog>

#include <functional>

class QTimer;

// The guide to Full Disk Access. While it is shown it checks again 2 seconds after each check has finished
// and closes itself once access is there; closing it while a wait is pending checks once more.
class PermissionSheet : public QDialog {
    Q_OBJECT
  public:
    PermissionSheet(AppState& state, std::function<void()> openSettings, int pollMilliseconds = 2000,
                    QWidget* parent = nullptr);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void check();
    void closed();

    AppState& state_;
    QTimer* wait_;
    bool started_ = false;
};
