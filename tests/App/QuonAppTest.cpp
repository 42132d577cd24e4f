#include "App/QuonApp.h"
#include "App/SingleInstance.h"

#include "App/Models/MapModel.h"
#include "Core/Format.h"
#include "Core/Privacy.h"
#include "Platform/QtUpdater.h"
#include "Views/Common/Springs.h"
#include "Views/Common/Theme.h"
#include "support/CleanFakes.h"
#include "support/FakeState.h"
#include "support/QtPicture.h"
#include "support/QtWait.h"
#include "support/TempTree.h"
#include "support/Unprivileged.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// A running copy with fake engines, its own home folder and its own single-instance socket.
struct Launched {
    TempTree home;
    FakeState fake;
    std::unique_ptr<QuonApp> app;

    explicit Launched(bool access = true) : fake(access) {
        ::setenv("HOME", home.root().c_str(), 1); // before anything reads the home folder
        QuonAppServices services;
        services.state = fake.services;
        services.views.openSettings = [] {};
        services.views.permissionPollMilliseconds = 60'000;
        services.serverName = QString::fromStdString(home.path("quon.socket"));
        app = std::make_unique<QuonApp>(services);
        waitUntil([&] { return app->mainWindow()->isVisible(); });
    }
    QString serverName() const { return QString::fromStdString(home.path("quon.socket")); }
};

// A second launch's request, made from another thread: the running copy answers from this one's event loop.
bool reachFromAnotherThread(const QString& name) {
    auto answer = std::async(std::launch::async, [name] { return QuonApp::reachRunningInstance(name); });
    waitUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10'000);
    return answer.get();
}

int connectTo(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    // Never blocks: a full backlog is tried again for a while, then given up.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return -1;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
        const int error = errno;
        ::close(fd);
        if (error != EAGAIN || std::chrono::steady_clock::now() > end) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

int windowsNamed(const QString& name) {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible()) ++n;
    return n;
}

TEST(QuonApp, LaunchPresentsTheMainWindowAsARegularApplication) {
    Launched run;
    QMainWindow* main = run.app->mainWindow();
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Quon"));
    EXPECT_EQ(main->objectName(), QStringLiteral("main"));
    EXPECT_EQ(main->size(), QSize(1280, 820));
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(run.app->rootView());
    EXPECT_EQ(run.app->activationPolicy(), ActivationPolicy::regular);
    EXPECT_TRUE(run.app->trayIcon()->isVisible());
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    EXPECT_TRUE(run.app->updater().isStarted());
    EXPECT_TRUE(run.app->isListening());
    EXPECT_FALSE(run.app->changelogWindow());     // only the main window is presented at launch
    EXPECT_EQ(run.fake.scannedRoots->size(), 0u); // nothing is scanned until asked

    main->resize(400, 300);
    QCoreApplication::processEvents();
    EXPECT_GE(run.app->rootView()->width(), 960);
    EXPECT_GE(run.app->rootView()->height(), 620);
    main->resize(1280, 820);
    QtPicture::save(*main, QStringLiteral("App/QuonApp/main-window"), QSize(1280, 820));
}

TEST(QuonApp, ClosingTheMainWindowKeepsTheProcessAndTheTray) {
    Launched run(false); // with the sheet open, too
    ASSERT_TRUE(waitUntil([&] { return run.app->rootView()->permissionSheet(); }));
    bool stillRunning = false;
    QTimer::singleShot(50, [&] { run.app->mainWindow()->close(); });
    QTimer::singleShot(400, [&] {
        stillRunning = true;
        QCoreApplication::quit();
    });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(1); }); // a broken test ends
    QCoreApplication::exec();
    EXPECT_TRUE(stillRunning); // the last window closing did not end the event loop
    EXPECT_FALSE(run.app->mainWindow()->isVisible());
    EXPECT_FALSE(run.app->rootView());
    EXPECT_EQ(run.app->activationPolicy(), ActivationPolicy::accessory);
    EXPECT_TRUE(run.app->trayIcon()->isVisible());
    EXPECT_FALSE(run.app->state().showPermissions()); // the sheet went with the window

    run.app->showTrayPanel();
    EXPECT_TRUE(run.app->trayPanel()->isVisible());
    run.app->trayPanel()->hide();

    // Reopening makes it regular again with a fresh window content; the sheet does not come back.
    EXPECT_TRUE(run.app->delegate().applicationShouldHandleReopen(false));
    EXPECT_TRUE(run.app->mainWindow()->isVisible());
    EXPECT_EQ(run.app->activationPolicy(), ActivationPolicy::regular);
    ASSERT_TRUE(run.app->rootView());
    spin(50);
    EXPECT_FALSE(run.app->rootView()->permissionSheet());
}

TEST(QuonApp, ASecondLaunchReopensTheRunningOnesMainWindow) {
    Launched run;
    run.app->mainWindow()->close();
    ASSERT_EQ(run.app->activationPolicy(), ActivationPolicy::accessory);
    EXPECT_TRUE(reachFromAnotherThread(run.serverName()));
    EXPECT_TRUE(waitUntil([&] { return run.app->mainWindow()->isVisible(); }));
    EXPECT_EQ(run.app->activationPolicy(), ActivationPolicy::regular);
    EXPECT_EQ(windowsNamed(QStringLiteral("main")), 1);
    EXPECT_FALSE(QuonApp::reachRunningInstance(QString::fromStdString(run.home.path("nobody.socket"))));
}

TEST(QuonApp, TheSingleInstanceSocketIsPrivateAndObeysOnlyThisUser) {
    TempTree t;
    ::chmod(t.root().c_str(), 0755);
    const std::string own = "/quon-" + std::to_string(::getuid());
    ::chmod(t.folder("run").c_str(), 0700);
    ::chmod(t.folder("open").c_str(), 0755);
    const std::string shared = t.folder("shared");
    EXPECT_EQ(SingleInstance::socketPath(t.path("run").c_str(), shared).toStdString(),
              t.path("run/quon.socket"));
    // No runtime folder, or one that others may enter: our own 0700 folder in the shared one.
    const std::string open = t.path("open");
    for (const char* runtime : {static_cast<const char*>(nullptr), open.c_str()}) {
        EXPECT_EQ(SingleInstance::socketPath(runtime, shared).toStdString(), shared + own + "/quon.socket");
        struct stat st {};
        ASSERT_EQ(::lstat((shared + own).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    // That folder made by someone else first: no socket at all rather than theirs.
    const std::string squatted = t.folder("squatted" + own);
    ASSERT_EQ(::chown(squatted.c_str(), unprivilegedId, unprivilegedId), 0);
    EXPECT_EQ(SingleInstance::socketPath(nullptr, t.path("squatted")), QString());

    // Another user listening where we look: neither obeyed nor removed by a launch.
    ::chmod(t.folder("any").c_str(), 0777);
    const std::string path = t.path("any/quon.socket");
    std::thread squatter([&] {
        (void)asUnprivileged([&] {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                ::listen(fd, 8) != 0)
                return std::string();
            ::chmod(path.c_str(), 0777);
            ::close(::open((path + ".ready").c_str(), O_CREAT | O_WRONLY, 0644)); // listening from here on
            for (int served = 0; served < 2; ++served) { // the request, then the launch's liveness check
                pollfd wait{fd, POLLIN, 0};
                if (::poll(&wait, 1, 10'000) != 1) break;
                const int peer = ::accept(fd, nullptr, nullptr);
                (void)::send(peer, "ok\n", 3, MSG_NOSIGNAL); // the caller may have hung up already
                ::close(peer);
            }
            return std::string();
        });
    });
    ASSERT_TRUE(waitUntil([&] { return TempTree::exists(path + ".ready"); }, 5000));
    EXPECT_FALSE(reachFromAnotherThread(QString::fromStdString(path)));
    {
        QuonAppServices services;
        services.state = FakeState(true).services;
        services.views.openSettings = [] {};
        services.serverName = QString::fromStdString(path);
        QuonApp second(services);
        EXPECT_FALSE(second.isListening());
    }
    squatter.join();
    EXPECT_TRUE(TempTree::exists(path));
}

TEST(QuonApp, IdleConnectionsAreDroppedAndALiveSocketIsNeverDisplaced) {
    Launched run;
    run.app->mainWindow()->close();
    // Connections that never speak, far more than are served at once.
    constexpr int flood = 300;
    std::optional<std::string> dropped;
    std::atomic<bool> done{false};
    std::thread flooder([&] {
        // A thread of ours, not a forked child: a fork beside the running threads may inherit a held lock.
        dropped = [&] {
            std::vector<pollfd> peers;
            for (int i = 0; i < flood; ++i)
                if (const int fd = connectTo(run.serverName().toStdString()); fd >= 0)
                    peers.push_back({fd, POLLIN, 0});
            int closed = 0;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
            while (closed < flood && std::chrono::steady_clock::now() < end) {
                if (::poll(peers.data(), peers.size(), 100) <= 0) continue;
                for (auto& peer : peers) {
                    char byte;
                    if (peer.fd >= 0 && peer.revents && ::read(peer.fd, &byte, 1) <= 0) {
                        ::close(peer.fd);
                        peer.fd = -1;
                        ++closed;
                    }
                }
            }
            return std::to_string(closed);
        }();
        done = true;
    });
    waitUntil([&] { return done.load(); }, 10'000);
    flooder.join();
    EXPECT_EQ(dropped, std::to_string(flood));
    EXPECT_TRUE(reachFromAnotherThread(run.serverName()));
    EXPECT_TRUE(waitUntil([&] { return run.app->mainWindow()->isVisible(); }));

    // A later launch that could not reach it still leaves the live socket where it is.
    QuonAppServices services;
    services.state = run.fake.services;
    services.views.openSettings = [] {};
    services.serverName = run.serverName();
    QuonApp second(services);
    EXPECT_FALSE(second.isListening());
    EXPECT_TRUE(run.app->isListening());
    EXPECT_TRUE(reachFromAnotherThread(run.serverName()));
}

TEST(QuonApp, QuittingWhileCleanupScansRunEndsSoonAndCleanly) {
    // The end of the process is the test: a fresh copy of this test in a child process, which must exit
    // with status 0 (a sanitizer report or a crash would not) and soon, although its scans run on.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EXIT(
        {
            TempTree home;
            ::setenv("HOME", home.root().c_str(), 1);
            Privacy::setCachedForTesting(false); // the scanners consult the gated folders' table
            auto started = std::make_shared<std::atomic<int>>(0);
            std::vector<CleanCategory> categories;
            for (int i = 0; i < 4; ++i)
                categories.push_back(fakeCategory("c" + std::to_string(i), true, [started] {
                    ++*started;
                    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                    while (std::chrono::steady_clock::now() < end)
                        (void)Privacy::isGated(Home::path("Desktop/x"));
                    return std::vector<CleanItem>{};
                }));
            FakeState fake(true, std::move(categories));
            QuonAppServices services;
            services.state = fake.services;
            services.views.openSettings = [] {};
            services.serverName = QString::fromStdString(home.path("quon.socket"));
            QuonApp app(services);
            app.state().clean()->scan();
            waitUntil([&] { return started->load() == 4; });
            app.endProcess(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << "waited for the scans";
}

TEST(QuonApp, ReleaseNotesOpenAsOneWindowFromTheMenuAndTheTrayPanel) {
    Launched run;
    run.app->changelogAction()->trigger();
    QWidget* notes = run.app->changelogWindow();
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->windowTitle(), QStringLiteral("Novedades de Quon"));
    EXPECT_EQ(notes->size(), QSize(520, 560));
    EXPECT_TRUE(notes->isVisible());
    QtPicture::save(*notes, QStringLiteral("App/QuonApp/release-notes-window"), QSize(520, 560));

    run.app->changelogAction()->trigger();
    run.app->showTrayPanel();
    run.app->trayPanel()->findChild<QPushButton*>(QStringLiteral("openChangelog"))->click();
    EXPECT_EQ(run.app->changelogWindow(), notes);
    EXPECT_EQ(windowsNamed(QStringLiteral("changelog")), 1);
    EXPECT_FALSE(run.app->trayPanel()->isVisible());
    EXPECT_EQ(run.app->activationPolicy(), ActivationPolicy::regular); // opening it changes no policy
}

TEST(QuonApp, TrayPanelAndActivationRereadTheDiskAndThePanelOffersTheUpdateCheck) {
    Launched run;
    const int reads = *run.fake.diskReads, probes = run.fake.probe->calls;
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(*run.fake.diskReads, reads + 1);
    EXPECT_EQ(run.fake.probe->calls, probes + 1);
    run.app->showTrayPanel();
    EXPECT_EQ(*run.fake.diskReads, reads + 2);
    EXPECT_EQ(run.fake.probe->calls, probes + 2);
    QtPicture::save(*run.app->trayPanel(), QStringLiteral("App/QuonApp/tray-panel"),
                    run.app->trayPanel()->size());
    run.app->trayPanel()->findChild<QPushButton*>(QStringLiteral("checkForUpdates"))->click();
    QMessageBox* box = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
        return box != nullptr;
    }));
    EXPECT_TRUE(box->text().contains(QCoreApplication::applicationVersion()));
    box->close();
}

TEST(QuonApp, MenuShortcutsActOnTheMapWhateverPaneIsShown) {
    Launched run;
    QMainWindow* main = run.app->mainWindow();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    MapModel* map = run.app->state().map();
    EXPECT_EQ(run.app->rescanAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    EXPECT_EQ(run.app->goUpAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Up));
    EXPECT_EQ(run.app->state().section(), Pane::home);

    // Never scanned: Ctrl+R scans the current scope, the home folder.
    QTest::keyClick(main, Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return map->root() != nullptr; }));
    ASSERT_EQ(run.fake.scannedRoots->size(), 1u);
    EXPECT_EQ(run.fake.scannedRoots->front(), Home::url());
    EXPECT_EQ(map->scope(), MapModel::Scope::home());

    // At the top, Ctrl+Up changes nothing.
    QSignalSpy moved(map, &MapModel::currentChanged);
    QTest::keyClick(main, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(map->current(), map->root());
    EXPECT_EQ(moved.count(), 0);

    // One level down, it goes back up.
    FileNode* docs = nullptr;
    for (FileNode* child : map->root()->children)
        if (child->canDrill()) docs = child;
    ASSERT_TRUE(docs);
    Haptics::resetRecord();
    map->open(docs);
    ASSERT_EQ(map->current(), docs);
    EXPECT_EQ(Haptics::record().last, Haptics::Feedback::tap); // the models' feedback is played
    QTest::keyClick(main, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(map->current(), map->root());

    // The commands also reach the map from the release-notes window.
    run.app->changelogAction()->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowActive(run.app->changelogWindow()));
    QTest::keyClick(run.app->changelogWindow(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return run.fake.scannedRoots->size() == 2u; }));
}

} // namespace
