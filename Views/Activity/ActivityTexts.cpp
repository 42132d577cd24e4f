/*
 * Turns the figures of running applications into the texts, percentages and 0-to-1 fractions that
 * the activity views show. Nothing here keeps state: each function works from its arguments,
 * except the processor count, which asks the system. Percentages are formatted here, byte amounts
 * by Theme::bytes.
 */
#include "Views/Activity/ActivityTexts.h"

#include "Views/Common/Theme.h"

#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace ActivityTexts {

// QString::asprintf formats numbers in the C locale whatever the process's locale is.
QString percentOneDecimal(double percent) {
    return QString::asprintf("%.1f %%", percent);
}

QString percentWhole(double percent) {
    return QString::asprintf("%.0f %%", percent);
}

bool isBusy(double cpu) {
    return cpu > 50;
}

double processorFraction(double totalCPU, int activeProcessors) {
    // One processor counts as 100, so 8 make 800 and a total of 200 gives 0.25. The floor of 1
    // prevents a division by zero.
    const double full = double(std::max(activeProcessors, 1)) * 100.0;
    return std::min(totalCPU / full, 1.0);
}

double memoryFraction(int64_t used, int64_t total) {
    // Not held to 1: the bar that shows it does the clamping.
    return double(used) / double(std::max<int64_t>(total, 1));
}

QString memoryText(int64_t used, int64_t total) {
    return Theme::bytes(used) + QStringLiteral(" de ") + Theme::bytes(total);
}

int activeProcessors() {
    // sysconf returns -1 on failure, which becomes one processor.
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? int(n) : 1;
}

QString hideTitle(bool isHidden) {
    return isHidden ? QStringLiteral("Mostrar") : QStringLiteral("Ocultar");
}

QString hideSymbol(bool isHidden) {
    return isHidden ? QStringLiteral("eye") : QStringLiteral("eye.slash");
}

QString forceQuitTitle(const std::optional<QString>& name) {
    return QStringLiteral("¿Forzar la salida de ") + name.value_or(QStringLiteral("la app")) +
           QStringLiteral("?");
}

QString forceQuitMessage() {
    return QStringLiteral("Se perderán los cambios sin guardar.");
}

double meterValue(double value) {
    if (!(value > 0)) return 0; // NaN counts as empty too
    return std::min(value, 1.0);
}

bool meterIsHigh(double value) {
    return value > 0.9;
}

QString meterPercent(double value) {
    // std::lround rounds halves away from zero; a figure that is not a number reads 0.
    const double percent = std::isfinite(value) ? value * 100 : 0;
    // Unlike meterValue this has no upper limit: 0.125 reads "13 %" and 1.2 reads "120 %".
    return QString::number(std::lround(percent)) + QStringLiteral(" %");
}

QString panelValue(const AppUsage& app, ActivityModel::Sort sort) {
    return sort == ActivityModel::Sort::cpu ? percentWhole(app.cpu) : Theme::bytes(app.memory);
}

QString cleanupTitle(bool hasScanned, int64_t safeSize) {
    // A finished scan that found nothing keeps the general title.
    if (hasScanned && safeSize >= 1)
        return QStringLiteral("Limpiar ") + Theme::bytes(safeSize) + QStringLiteral("…");
    return QStringLiteral("Analizar y limpiar…");
}

} // namespace ActivityTexts
