// The background runner and the compare-and-notify helper.
#include "App/Models/Worker.h"
#include "App/Models/Observable.h"
#include "support/QtWait.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

namespace {

class Counter : public QObject {
    Q_OBJECT
  public:
    // The counter starts at 0, so the later set(0) is an equal value and must stay silent.
    int value = 0;
    void set(int v) { Observable::set(this, value, v, &Counter::changed); }
  signals:
    void changed();
};

} // namespace

TEST(Worker, AppliesTheResultOnTheMainThread) {
    QObject context;
    QThread* workThread = nullptr;
    QThread* applyThread = nullptr;
    int result = 0;
    Worker::run(
        &context,
        [&] {
            workThread = QThread::currentThread();
            return 42;
        },
        [&](int value) {
            applyThread = QThread::currentThread();
            result = value;
        });
    // The lambdas write to locals by reference, so the test waits here until the result has
    // arrived before it compares the threads.
    ASSERT_TRUE(waitUntil([&] { return result == 42; }));
    EXPECT_NE(workThread, QCoreApplication::instance()->thread());
    EXPECT_EQ(applyThread, QCoreApplication::instance()->thread());

    bool voidApplied = false;
    Worker::run(
        &context, [] {}, [&] { voidApplied = true; });
    EXPECT_TRUE(waitUntil([&] { return voidApplied; }));
}

TEST(Worker, ADestroyedContextGetsNothing) {
    Gate gate;
    std::atomic<bool> workDone = false;
    bool applied = false;
    auto context = std::make_unique<QObject>();
    Worker::run(
        context.get(),
        [&] {
            // Holding the job at the gate makes sure the context is destroyed before the work can
            // return its result.
            gate.wait();
            workDone = true;
            return 1;
        },
        [&](int) { applied = true; });
    context.reset();
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return workDone.load(); }));
    // workDone turns true before the job returns, so a wrongly delivered result could still be on
    // its way. Spinning gives it time to show up.
    spin(50);
    EXPECT_FALSE(applied);
}

TEST(Worker, EighteenBlockingJobsRunAtOnce) {
    // Every job waits until all 18 have started: a pool too small to hold them all would time out.
    constexpr int jobs = 18;
    std::mutex mutex;
    std::condition_variable allStarted;
    int started = 0;
    int together = 0;
    QObject context;
    for (int i = 0; i < jobs; ++i) {
        Worker::run(
            &context,
            [&] {
                std::unique_lock lock(mutex);
                ++started;
                allStarted.notify_all();
                // Waiting releases the mutex, which lets the other jobs raise the count. The
                // return value is the predicate's: true once started reaches 18, false if ten
                // seconds pass first.
                return allStarted.wait_for(lock, std::chrono::seconds(10), [&] { return started == jobs; });
            },
            [&](bool sawAll) { together += sawAll ? 1 : 0; });
    }
    ASSERT_TRUE(waitUntil(
        [&] {
            // The jobs change started on their own threads, so it is read under their mutex.
            // together needs no lock, because results are applied on the main thread, where this
            // test also reads it.
            std::lock_guard lock(mutex);
            return started == jobs;
        },
        15000));
    EXPECT_TRUE(waitUntil([&] { return together == jobs; }, 15000));
}

TEST(Observable, NotifiesOnlyOnAChange) {
    Counter counter;
    int notified = 0;
    QObject::connect(&counter, &Counter::changed, [&] { ++notified; });
    counter.set(0);
    EXPECT_EQ(notified, 0);
    // The first set(3) changes 0 to 3 and notifies; the repeat finds 3 already stored, so the
    // count stays at 1.
    counter.set(3);
    counter.set(3);
    EXPECT_EQ(counter.value, 3);
    EXPECT_EQ(notified, 1);
}

#include "WorkerTest.moc"
