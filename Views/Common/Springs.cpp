/*
 * Turns damped springs into Qt animations and keeps a log of feedback calls. The shared springs
 * sit in one table, and the `id` of each is its row there, which the accessors and the curve
 * functions depend on. `make` and `animate` take duration and curve from the spring they are
 * given; while one runs, its progress is turned back into seconds and put through the closed
 * formula in `value`. The feedback half only updates one static record.
 */
#include "Views/Common/Springs.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStandardPaths>

#include <array>
#include <cmath>
#include <mutex>
#include <numbers>
#include <utility>

// ---------------------------------------------------------------------------------------------------------------
// Springs

namespace {

const std::array<Spring, 4>& springs() {
    static const std::array<Spring, 4> table{{
        {0.32, 0.78, 0}, // snappyUI
        {0.42, 0.7, 1},  // emphasis
        {0.5, 0.8, 2},   // reflow
        {0.6, 1.0, 3},   // zoom
    }};
    return table;
}

// A custom QEasingCurve is a plain function pointer with no room for data, so the spring has to be
// a template argument. Returning exactly 1 at the end closes the last 0.1 % that value() leaves
// open.
template <int I> qreal springCurve(qreal progress) {
    const Spring& s = springs()[I];
    if (progress >= 1) return 1;
    return s.value(progress * s.durationMs() / 1000.0);
}

} // namespace

double Spring::value(double t) const {
    if (t <= 0) return 0;
    const double w0 = 2 * std::numbers::pi / response;
    const double z = dampingFraction;
    if (z < 1) {
        const double wd = w0 * std::sqrt(1 - z * z);
        return 1 - std::exp(-z * w0 * t) * (std::cos(wd * t) + z * w0 / wd * std::sin(wd * t));
    }
    // Needs its own formula: here wd and r1 - r2 would both be 0, and the other two branches
    // divide by them.
    if (z == 1) return 1 - std::exp(-w0 * t) * (1 + w0 * t);
    const double root = std::sqrt(z * z - 1);
    const double r1 = -w0 * (z - root), r2 = -w0 * (z + root);
    return 1 + (r2 * std::exp(r1 * t) - r1 * std::exp(r2 * t)) / (r1 - r2);
}

int Spring::durationMs() const {
    const double w0 = 2 * std::numbers::pi / response;
    const double z = dampingFraction;
    // Below critical damping the motion crosses its target, so the decaying envelope is tested,
    // not the distance: with 0.32 and 0.78 it drops under 0.001 at 482 ms.
    for (int ms = 1; ms < 20000; ++ms) {
        const double t = ms / 1000.0;
        const double envelope = z < 1 ? std::exp(-z * w0 * t) / std::sqrt(1 - z * z) : std::abs(1 - value(t));
        if (envelope < 1e-3) return ms;
    }
    return 20000;
}

// The curve follows the table row that `id` names, not this object's own fields; an id outside the
// table gets a plain cubic.
QEasingCurve Spring::easing() const {
    QEasingCurve curve;
    switch (id) {
    case 0:
        curve.setCustomType(&springCurve<0>);
        break;
    case 1:
        curve.setCustomType(&springCurve<1>);
        break;
    case 2:
        curve.setCustomType(&springCurve<2>);
        break;
    case 3:
        curve.setCustomType(&springCurve<3>);
        break;
    default:
        curve = QEasingCurve(QEasingCurve::OutCubic);
        break;
    }
    return curve;
}

namespace Animation {
const Spring& snappyUI() {
    return springs()[0];
}
const Spring& emphasis() {
    return springs()[1];
}
const Spring& reflow() {
    return springs()[2];
}
const Spring& zoom() {
    return springs()[3];
}

QVariantAnimation* make(QObject* owner, const Spring& spring, double from, double to) {
    auto* animation = new QVariantAnimation(owner);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(spring.durationMs());
    animation->setEasingCurve(spring.easing());
    return animation;
}

QVariantAnimation* animate(QObject* target, const QByteArray& property, const QVariant& to,
                           const Spring& spring) {
    // Without a start value the run begins at the property's present value. Don't keep the
    // returned pointer past the end of the run.
    auto* animation = new QPropertyAnimation(target, property, target);
    animation->setEndValue(to);
    animation->setDuration(spring.durationMs());
    animation->setEasingCurve(spring.easing());
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}
} // namespace Animation

// ---------------------------------------------------------------------------------------------------------------
// Haptics

namespace Haptics {
namespace {
Record& mutableRecord() {
    static Record r;
    return r;
}
} // namespace
void tap() {
    ++mutableRecord().taps;
    mutableRecord().last = Feedback::tap;
}
void commit() {
    ++mutableRecord().commits;
    mutableRecord().last = Feedback::commit;
}
const Record& record() {
    return mutableRecord();
}
void resetRecord() {
    mutableRecord() = Record{};
}
} // namespace Haptics
