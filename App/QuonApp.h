#pragma once
// The program's entry: the one root state, the updater, the main window, the release-notes window, the tray
// icon with its panel, the menu commands, and how the program presents itself (a regular application while
// the main window is on screen, tray only when it is not; never quitting when its last window closes).
#include "App/Models/AppState.h"
#include "App/Models/Services.h"
#include "Views/Shell/RootView.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QAction;
class QMainWindow;
class QSystemTrayIcon;
class MenuBarPanel;
class QWidget;
class UpdaterController;
namespace SingleInstance {
class Server;
}

enum class ActivationPolicy { regular, accessory };

class QuonApp;

// The two answers the platform asks of the application about its windows.
class AppDelegate {
  public:
    explicit AppDelegate(QuonApp& app) : app_(app) {}
    // The program keeps running in the tray.
    [[nodiscard]] static bool applicationShouldTerminateAfterLastWindowClosed() { return false; }
    // A reopen request (here: a second launch): regular again, and the main window comes back.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);

  private:
    QuonApp& app_;
};

// Where a second launch finds the running one: a socket in a folder only this user may reach; empty when
// there is none (every launch then runs on its own).
[[nodiscard]] QString singleInstanceName();

// What QuonApp hands on; tests pass fakes.
struct QuonAppServices {
    AppStateServices state;
    RootViewServices views;
    std::optional<QString> serverName; // absent: singleInstanceName(); empty: no single-instance server
};

class QuonApp : public QObject {
    Q_OBJECT
  public:
    explicit QuonApp(QuonAppServices services = {}, QObject* parent = nullptr);
    ~QuonApp() override;

    [[nodiscard]] AppState& state() { return *state_; }
    [[nodiscard]] UpdaterController& updater() { return *updater_; }
    [[nodiscard]] AppDelegate& delegate() { return delegate_; }
    [[nodiscard]] QMainWindow* mainWindow() const;
    // The main window's content; absent while the window is closed.
    [[nodiscard]] RootView* rootView() const;
    // Made when first opened, then kept.
    [[nodiscard]] QWidget* changelogWindow() const { return changelog_; }
    [[nodiscard]] QSystemTrayIcon* trayIcon() const { return tray_; }
    [[nodiscard]] QWidget* trayPanel() const;
    [[nodiscard]] ActivationPolicy activationPolicy() const { return policy_; }
    [[nodiscard]] bool isListening() const;

    [[nodiscard]] QAction* checkForUpdatesAction() const { return checkForUpdates_; }
    [[nodiscard]] QAction* changelogAction() const { return openChangelog_; }
    [[nodiscard]] QAction* rescanAction() const { return rescan_; }
    [[nodiscard]] QAction* goUpAction() const { return goUp_; }

    // The window with this identifier ("main" or "changelog"), shown and in front.
    QWidget* openWindow(const QString& id);
    // The updater's user-initiated check.
    void checkForUpdates();
    // The tray icon's panel, near the icon; re-reads the disk figures.
    void showTrayPanel();

    // A second launch: asks the running one to reopen its main window. False when none answers.
    static bool reachRunningInstance(const QString& serverName = singleInstanceName());

    // How long running work may go on once the user has quit.
    static constexpr int quitWaitMilliseconds = 1000;
    // After the event loop: the models cancel what they can, the workers get a bounded wait, and the
    // process ends with `status` without running static destructors, which work still running may read.
    [[noreturn]] void endProcess(int status, int waitMilliseconds = quitWaitMilliseconds);

  signals:
    void activationPolicyChanged();

  private:
    friend class AppDelegate;
    friend class QuonMainWindow;
    void setActivationPolicy(ActivationPolicy policy);
    QWidget* showMainWindow();
    void mainWindowClosing();
    void makeMenus();
    void makeTray();
    void listen(const QString& name);

    QuonAppServices services_;
    AppDelegate delegate_;
    AppState* state_;
    UpdaterController* updater_;
    QPointer<QMainWindow> main_;
    QPointer<QWidget> changelog_;
    QSystemTrayIcon* tray_ = nullptr;
    QPointer<MenuBarPanel> panel_;
    SingleInstance::Server* server_ = nullptr;
    ActivationPolicy policy_ = ActivationPolicy::accessory;
    QAction* checkForUpdates_ = nullptr;
    QAction* openChangelog_ = nullptr;
    QAction* rescan_ = nullptr;
    QAction* goUp_ = nullptr;
    QAction* about_ = nullptr;
    QAction* quit_ = nullptr;
};
