/*
 * Both waits go through QTest::qWait, so timers and posted events are still handled while the test
 * waits.
 */
#include "support/QtWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return condition();
        QTest::qWait(2);
    }
    return true;
}

void spin(int ms) {
    QTest::qWait(ms);
}
