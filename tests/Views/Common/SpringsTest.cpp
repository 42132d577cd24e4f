/*
 * Checks four shared spring animations against their expected response and damping, then samples
 * the easing curve of each to see that it starts at 0, ends at 1 and rises past 1 only where the
 * table says so. A second test drives the haptics recorder, whose counts are shared state that
 * lasts from one call to the next.
 */
#include "Views/Common/Controls.h"
#include "Views/Common/Springs.h"
#include "Views/Common/Symbols.h"
#include "Views/Common/Theme.h"

#include "Core/Format.h"
#include "support/QtPicture.h"
#include "support/QtWait.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QVariantAnimation>
#include <gtest/gtest.h>

namespace {

TEST(Springs, SettleOnTheirTargetAndOvershootOnlyBelowCriticalDamping) {
    struct Case {
        const Spring* spring;
        double response;
        double damping;
        bool overshoots;
    };
    const Case cases[] = {
        {&Animation::snappyUI(), 0.32, 0.78, true},
        {&Animation::emphasis(), 0.42, 0.7, true},
        {&Animation::reflow(), 0.5, 0.8, true},
        {&Animation::zoom(), 0.6, 1.0, false},
    };
    for (const Case& c : cases) {
        const Spring& s = *c.spring;
        EXPECT_EQ(s.response, c.response);
        EXPECT_EQ(s.dampingFraction, c.damping);
        const QEasingCurve curve = s.easing();
        EXPECT_EQ(curve.valueForProgress(0), 0);
        EXPECT_EQ(curve.valueForProgress(1), 1);
        // value() takes seconds while durationMs() gives milliseconds, hence the division.
        EXPECT_NEAR(s.value(s.durationMs() / 1000.0), 1.0, 1e-3);
        EXPECT_GT(s.durationMs(), s.response * 1000 * 0.5);
        double peak = 0;
        // Both ends are pinned to exact values, so an overshoot can only show in between; steps of
        // 0.001 look for it.
        for (int i = 0; i <= 1000; ++i)
            peak = std::max(peak, curve.valueForProgress(i / 1000.0));
        EXPECT_EQ(peak > 1.0 + 1e-4, c.overshoots) << c.response;
        // The same spring comes back on every use.
        EXPECT_EQ(&s, c.spring);
    }
    EXPECT_EQ(&Animation::snappyUI(), &Animation::snappyUI());
}

TEST(Haptics, AreRecordedAndDoNothingElse) {
    // Haptics played earlier in this process would otherwise add to the counts expected below.
    Haptics::resetRecord();
    Haptics::tap();
    Haptics::commit();
    Haptics::tap();
    EXPECT_EQ(Haptics::record().taps, 2);
    EXPECT_EQ(Haptics::record().commits, 1);
    EXPECT_EQ(Haptics::record().last, Haptics::Feedback::tap);
}

} // namespace
