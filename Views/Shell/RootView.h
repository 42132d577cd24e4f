#pragma once
// The main window's content: the sidebar of panes with its two cards, the chosen pane, the deletion notice
// floating over it, and the sheet that guides the user to Full Disk Access.
#include "App/Models/AppState.h"
#include "Views/Shell/Panes.h"
#include "Views/Shell/PermissionSheet.h"
#include "Views/Shell/Sidebar.h"
#include "Views/Shell/Toast.h"

#include <QColor>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QListWidget;
class QAbstractAnimation;
class QTimer;
class QVBoxLayout;
class SizeText;

// Calls outside the program that the views make; tests pass their own.
struct RootViewServices {
    PaneFactory panes = makePaneView;
    std::function<void()> openSettings = [] { Permissions::openFullDiskAccessSettings(); };
    int permissionPollMilliseconds = 2000;
};

class RootView : public QWidget {
    Q_OBJECT
  public:
    explicit RootView(AppState& state, RootViewServices services = {}, QWidget* parent = nullptr);
    ~RootView() override;

    [[nodiscard]] Sidebar* sidebar() const { return sidebar_; }
    // The chosen pane's view.
    [[nodiscard]] QWidget* paneView() const { return pane_; }
    [[nodiscard]] ToastView* toastView() const { return toast_; }
    [[nodiscard]] PermissionSheet* permissionSheet() const { return sheet_; }
    // Closes the sheet as the user would (the main window is going away).
    void dismissSheet();

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showPane();
    void followToast();
    void placeToast();
    // The title bar the notice sits under, in the detail column's coordinates, and the notice's place.
    [[nodiscard]] QRect toastBand() const;
    [[nodiscard]] QPoint toastPlace() const;
    void followPermissions();

    AppState& state_;
    RootViewServices services_;
    Sidebar* sidebar_;
    QWidget* detail_;
    QVBoxLayout* detailLayout_;
    QPointer<QWidget> pane_;
    std::optional<Pane> paneShown_;
    ToastView* toast_;
    QPointer<QAbstractAnimation> toastMotion_;
    QPointer<PermissionSheet> sheet_;
};
