#pragma once
// The panel the tray icon opens, closing like a menu when it loses focus.
#include "App/Models/AppState.h"
#include "Views/Shell/ChangelogView.h"

#include <QFrame>
#include <QRect>

#include <functional>

// What the panel asks of the program around it.
struct MenuBarPanelActions {
    OpenWindow openWindow;
    std::function<void()> checkForUpdates;
};

class MenuBarPanel : public QFrame {
    Q_OBJECT
  public:
    MenuBarPanel(AppState& state, MenuBarPanelActions actions, QWidget* parent = nullptr);

    // Re-reads the disk figures, then shows the panel below the tray icon (`icon`; by the pointer when the
    // icon's place is unknown), kept on its screen.
    void present(const QRect& icon);

  private:
    AppState& state_;
    MenuBarPanelActions actions_;
};
