#include "Platform/QtReveal.h"

#include "support/FakeTool.h"
#include "support/OwnProcess.h"
#include "support/QtWait.h"
#include "support/SessionBus.h"
#include "support/TempTree.h"

#include <QDBusConnection>
#include <QThread>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>

namespace {

// A file manager on the private bus that takes its time, on a thread of its own.
class SlowFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
  public:
    // Raised on the service's thread and read from the test's, hence atomic.
    std::atomic<int> shown{0};
  public slots:
    void ShowItems(const QStringList&, const QString&) {
        // Longer than the one second allowed below, so a call that waited for the answer would
        // exceed the limit.
        QThread::msleep(1500);
        ++shown;
    }
};

TEST(QtReveal, ReturnsAtOnceAndOpensTheFolderOnlyWhenNoFileManagerAnswers) {
    SKIP_UNLESS_OWN_PROCESS(); // the session bus is chosen once per process
    SessionBus bus;
    if (bus.address().empty()) GTEST_SKIP() << "no dbus-daemon here";
    TempTree t;
    FakeTool opener(t.root(), "xdg-open");

    QtReveal::revealUsing("/x/y/file.txt", opener.path());
    ASSERT_TRUE(waitUntil([&] { return opener.calls().size() == 1; }));
    EXPECT_EQ(opener.calls()[0], std::vector<std::string>{"/x/y"});

    QThread thread;
    SlowFileManager fileManager;
    // Slots run on the thread the object belongs to; left on the test's thread, the sleep would
    // hold up its event loop.
    fileManager.moveToThread(&thread);
    thread.start();
    QDBusConnection owner = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "owner");
    ASSERT_TRUE(owner.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    ASSERT_TRUE(owner.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                                     QDBusConnection::ExportAllSlots));
    const auto start = std::chrono::steady_clock::now();
    QtReveal::revealUsing("/x/y/file.txt", opener.path());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << "waited for the answer";
    EXPECT_TRUE(waitUntil([&] { return fileManager.shown.load() == 1; }, 5000));
    // Leaves time for a late fallback to show; the count must stay at the one call from the first
    // half.
    spin(200);
    EXPECT_EQ(opener.calls().size(), 1u) << "a file manager that answered needs no fallback";
    thread.quit();
    thread.wait();
}

} // namespace

#include "QtRevealTest.moc"
