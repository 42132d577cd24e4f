#include "App/Models/Worker.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>

namespace Worker {

QThreadPool* pool() {
    // Never destroyed: a pool's destructor waits for its jobs, and a command may run for minutes.
    static QThreadPool* const instance = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(std::max(minimumThreads, QThread::idealThreadCount()));
        return p;
    }();
    return instance;
}

namespace detail {

QObject* mainThreadReceiver() {
    static QObject* const receiver = [] {
        auto* o = new QObject;
        if (auto* app = QCoreApplication::instance()) o->moveToThread(app->thread());
        return o;
    }();
    return receiver;
}

void post(std::function<void()> job) {
    QMetaObject::invokeMethod(mainThreadReceiver(), std::move(job), Qt::QueuedConnection);
}

} // namespace detail
} // namespace Worker
