#pragma once
// Motion and feedback: the four springs as easing curves, and the trackpad feedback stand-in.
#include <QByteArray>
#include <QEasingCurve>
#include <QObject>
#include <QVariant>
#include <QVariantAnimation>

#include <optional>

// A damped spring as an easing curve: `response` is the period in seconds, `dampingFraction` the damping
// relative to critical damping. Built once; the curve runs for `durationMs()`, until the motion has settled.
struct Spring {
    double response = 0.5;
    double dampingFraction = 1.0;
    int id = -1; // which shared spring; the curve functions are per spring

    // Progress from 0 towards 1 after `seconds`.
    [[nodiscard]] double value(double seconds) const;
    // Time until the motion stays within 0.1 % of its target.
    [[nodiscard]] int durationMs() const;
    [[nodiscard]] QEasingCurve easing() const;
};

namespace Animation {
[[nodiscard]] const Spring& snappyUI();
[[nodiscard]] const Spring& emphasis();
[[nodiscard]] const Spring& reflow();
[[nodiscard]] const Spring& zoom();
// A value running from `from` to `to` over the spring's time and curve, owned by `owner`; not yet started.
[[nodiscard]] QVariantAnimation* make(QObject* owner, const Spring& spring, double from = 0, double to = 1);
// Runs `property` of `target` to `to` with the spring; the animation deletes itself when done.
QVariantAnimation* animate(QObject* target, const QByteArray& property, const QVariant& to,
                           const Spring& spring);
} // namespace Animation

// Trackpad feedback has no device here: each call is recorded and nothing else happens.
namespace Haptics {
enum class Feedback { tap, commit };
struct Record {
    int taps = 0;
    int commits = 0;
    std::optional<Feedback> last;
};
void tap();
void commit();
[[nodiscard]] const Record& record();
void resetRecord();
} // namespace Haptics
