/*
 * Builds the program's long-lived objects and steers how its windows come and go. The constructor
 * makes the root state and the updater, then the main window, the menu actions, the tray icon with
 * its panel and the single-instance server, and finally shows the window. Reopen requests and
 * openWindow("main") both end in showMainWindow, which builds the window's content when it is
 * missing; closing throws that content away but keeps the window and the state. The activation
 * policy follows these two events. At exit endProcess cancels the map scan, gives the workers a
 * short wait and ends the process.
 */
#include "App/QuonApp.h"

#include "App/Models/MapModel.h"
#include "App/Models/Worker.h"
#include "App/SingleInstance.h"
#include "Platform/QtUpdater.h"
#include "Views/Common/Springs.h"
#include "Views/Common/Symbols.h"
#include "Views/Common/Theme.h"
#include "Views/Shell/ChangelogView.h"
#include "Views/Shell/MenuBarPanel.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>

// The main window: regular presentation while it is on screen, tray only once it closes.
class QuonMainWindow : public QMainWindow {
  public:
    explicit QuonMainWindow(QuonApp& app) : app_(app) {}

  protected:
    // Qt may send this again, as when a minimised window is restored; setActivationPolicy ignores
    // the repeat.
    void showEvent(QShowEvent* event) override {
        QMainWindow::showEvent(event);
        app_.setActivationPolicy(ActivationPolicy::regular);
    }
    // The content is taken out first, while the window still stands. Accepting then hides the
    // window without deleting it, as WA_DeleteOnClose is not set, so main_ stays valid for the
    // next showing.
    void closeEvent(QCloseEvent* event) override {
        app_.mainWindowClosing();
        event->accept();
    }

  private:
    QuonApp& app_;
};

// The argument changes nothing: a window already on screen is raised and activated too.
bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows) {
    (void)hasVisibleWindows;
    app_.setActivationPolicy(ActivationPolicy::regular);
    app_.showMainWindow();
    return true;
}

QString singleInstanceName() {
    return SingleInstance::socketPath(std::getenv("XDG_RUNTIME_DIR"));
}

QuonApp::QuonApp(QuonAppServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)), delegate_(*this) {
    // Without this, closing the last window would end the event loop and the tray icon with it.
    QApplication::setQuitOnLastWindowClosed(AppDelegate::applicationShouldTerminateAfterLastWindowClosed());
    state_ = new AppState(services_.state, this);
    updater_ = new UpdaterController(true, this);

    connect(state_, &AppState::haptic, this, [](Haptic kind) {
        if (kind == Haptic::tap)
            Haptics::tap();
        else
            Haptics::commit();
    });
    // The free space may have changed while another program was in front, so the disk figures are
    // read again on return.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive) state_->refreshDisk();
    });

    auto* window = new QuonMainWindow(*this);
    main_ = window;
    window->setObjectName(QStringLiteral("main"));
    window->setWindowTitle(QStringLiteral("Quon"));
    window->setUnifiedTitleAndToolBarOnMac(true);
    window->setWindowIcon(QIcon(QStringLiteral(":/quon.svg")));
    window->resize(1280, 820);
    // Needs main_ for its menu bar, and makes the actions that the changelog window later shares.
    makeMenus();
    makeTray();
    // An absent name falls back to the default one; an empty name, given or found, means no server
    // is started.
    const QString serverName = services_.serverName.value_or(singleInstanceName());
    if (!serverName.isEmpty()) listen(serverName);

    // Presented at launch, centred.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Moved before it is shown, so it does not jump. On a free area of 1920 by 1080 at the
        // origin the centre is (959, 539), and half of 1280 by 820 is taken off, which gives (319,
        // 129).
        window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
    }
    showMainWindow();
}

// These windows have no parent and must be deleted by hand. They go first because the root view
// and the panel hold references to the state, which is a child of this object and is deleted later
// by the QObject destructor.
QuonApp::~QuonApp() {
    delete changelog_;
    delete panel_;
    delete main_;
}

QMainWindow* QuonApp::mainWindow() const {
    return main_;
}

RootView* QuonApp::rootView() const {
    return main_ ? qobject_cast<RootView*>(main_->centralWidget()) : nullptr;
}

QWidget* QuonApp::trayPanel() const {
    return panel_;
}

bool QuonApp::isListening() const {
    return server_ && server_->isListening();
}

// Returns on an equal policy, so the several callers may repeat themselves and the signal marks
// real changes.
void QuonApp::setActivationPolicy(ActivationPolicy policy) {
    if (policy == policy_) return;
    policy_ = policy;
    emit activationPolicyChanged();
}

QWidget* QuonApp::showMainWindow() {
    // The content exists while the window is open; the root state outlives it.
    if (!main_->centralWidget()) {
        // The view borrows the state by reference; the window takes ownership of the view.
        auto* root = new RootView(*state_, services_.views);
        main_->setCentralWidget(root);
    }
    main_->show();
    // show() does nothing for a window already visible, so raising and activating are what bring
    // it to the front.
    main_->raise();
    main_->activateWindow();
    return main_;
}

void QuonApp::mainWindowClosing() {
    if (RootView* root = rootView()) {
        root->dismissSheet();
        // Takes the view out without deleting it, so rootView() is null from here and the next
        // showMainWindow builds a fresh one.
        main_->takeCentralWidget();
        root->hide();
        // Deletion waits for the event loop, so a handler of the view that led to this close can
        // still return into a living object.
        root->deleteLater();
    }
    setActivationPolicy(ActivationPolicy::accessory);
}

// Returns null for an unknown identifier. The changelog window is built once; closing it just
// hides it, and the next call shows the same one.
QWidget* QuonApp::openWindow(const QString& id) {
    if (id == QLatin1String("main")) return showMainWindow();
    if (id != QLatin1String("changelog")) return nullptr;
    if (!changelog_) {
        auto* window = new QWidget(nullptr, Qt::Window);
        window->setObjectName(QStringLiteral("changelog"));
        window->setWindowTitle(QStringLiteral("Novedades de Quon"));
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new ChangelogView(window));
        // The menu commands work from this window too.
        window->addActions({checkForUpdates_, openChangelog_, rescan_, goUp_, quit_});
        window->resize(520, 560);
        changelog_ = window;
    }
    changelog_->show();
    changelog_->raise();
    changelog_->activateWindow();
    return changelog_;
}

void QuonApp::checkForUpdates() {
    // Hands over the main window only while it is visible, null otherwise, as when the check is
    // started from the tray.
    updater_->checkForUpdates(main_ && main_->isVisible() ? main_.data() : nullptr);
}

// The actions belong to this object, not to a menu, so one action can serve the menu bar and the
// changelog window alike, with the same shortcut.
void QuonApp::makeMenus() {
    checkForUpdates_ = new QAction(QStringLiteral("Buscar actualizaciones…"), this);
    connect(checkForUpdates_, &QAction::triggered, this, &QuonApp::checkForUpdates);

    openChangelog_ = new QAction(OpenChangelogButton::label(), this);
    connect(openChangelog_, &QAction::triggered, this,
            [this] { OpenChangelogButton::open([this](const QString& id) { return openWindow(id); }); });

    rescan_ = new QAction(QStringLiteral("Escanear de nuevo"), this);
    // Qt maps CTRL to the Command key on macOS.
    rescan_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(rescan_, &QAction::triggered, this, [this] { state_->map()->scan(); });

    goUp_ = new QAction(QStringLiteral("Subir un nivel"), this);
    goUp_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
    connect(goUp_, &QAction::triggered, this, [this] { state_->map()->goUp(); });

    // The platform's own items of the application menu, which the commands above sit beside.
    about_ = new QAction(QStringLiteral("Acerca de Quon"), this);
    connect(about_, &QAction::triggered, this, [this] {
        // The program's icon, name and version, wide enough for its title.
        auto* box = new QMessageBox(main_);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setObjectName(QStringLiteral("about"));
        box->setWindowTitle(QStringLiteral("Acerca de Quon"));
        box->setIconPixmap(
            QIcon(QStringLiteral(":/quon.svg")).pixmap(QSize(64, 64), box->devicePixelRatioF()));
        box->setTextFormat(Qt::RichText);
        box->setText(QStringLiteral("<b style=\"font-size: large\">Quon</b>"));
        box->setInformativeText(QStringLiteral("Versión ") + QCoreApplication::applicationVersion());
        // qt_msgbox_label is the object name Qt gives the main text label; widening it widens the
        // box.
        box->setStyleSheet(QStringLiteral("QLabel#qt_msgbox_label { min-width: 240px; }"));
        box->open();
    });
    quit_ = new QAction(QStringLiteral("Salir de Quon"), this);
    quit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Queued, so the action's handler and the closing menu finish before the application is told
    // to quit.
    connect(quit_, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);

    QMenu* app = main_->menuBar()->addMenu(QStringLiteral("Quon"));
    app->addAction(about_);
    app->addAction(checkForUpdates_);
    app->addAction(openChangelog_);
    app->addSeparator();
    app->addAction(quit_);
    QMenu* file = main_->menuBar()->addMenu(QStringLiteral("Archivo"));
    file->addAction(rescan_);
    file->addAction(goUp_);
}

void QuonApp::makeTray() {
    tray_ = new QSystemTrayIcon(
        Theme::symbolIcon(QStringLiteral("wind"), QApplication::palette().color(QPalette::WindowText), 32),
        this);
    tray_->setToolTip(QStringLiteral("Quon"));
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Other reasons, such as a middle click or a request for a context menu, leave the panel
        // as it is.
        if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick) return;
        if (panel_ && panel_->isVisible())
            panel_->hide();
        else
            showTrayPanel();
    });

    panel_ = new MenuBarPanel(
        *state_, {[this](const QString& id) { return openWindow(id); }, [this] { checkForUpdates(); }});
    // Shown last, once the panel that a click opens exists.
    tray_->show();
}

void QuonApp::showTrayPanel() {
    panel_->present(tray_->geometry());
}

// Called from the constructor when there is a name. The server is a child of this object, and a
// request from a second launch goes through the delegate, as a platform reopen would.
void QuonApp::listen(const QString& name) {
    server_ = new SingleInstance::Server(name, this);
    connect(server_, &SingleInstance::Server::reopenRequested, this,
            [this] { delegate_.applicationShouldHandleReopen(main_ && main_->isVisible()); });
}

void QuonApp::endProcess(int status, int waitMilliseconds) {
    // Cancelled before the wait, so that a running map scan can use that time to stop.
    state_->map()->cancelScan();
    // The cleanup scanners and commands cannot be stopped: they get a short while, then the process ends
    // under them. Nothing of ours is half-written: the program keeps no files.
    (void)Worker::pool()->waitForDone(waitMilliseconds);
    // _Exit does not flush the C streams, so buffered output would be lost without this.
    std::fflush(nullptr);
    // Skips static destructors and exit handlers, since a worker that outlasted the wait may still
    // be using what they would tear down.
    std::_Exit(status);
}

// Static, so a launch can ask for a running instance before it builds a QuonApp of its own.
bool QuonApp::reachRunningInstance(const QString& serverName) {
    return SingleInstance::reach(serverName);
}
