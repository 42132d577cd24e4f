/*
 * Turns plain figures into the words, percentages and phases the home pane shows, without widgets
 * or state, so the same input gives the same output. header() picks one of three phases in a fixed
 * order: not scanned comes first, even if an analysis is running.
 */
#include "Views/Home/HomeStatus.h"

#include "Views/Common/Theme.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace HomeStatus {
// Compares the raw fraction, not the rounded percentage: 0.896 reads "90%" yet is still orange.
RingTint ringTint(double fraction) {
    if (fraction < 0.75) return RingTint::accent;
    if (fraction < 0.9) return RingTint::orange;
    return RingTint::red;
}

int ringPercent(double fraction) {
    return static_cast<int>(std::lround(fraction * 100));
}

QString ringText(double fraction) {
    return QString::number(ringPercent(fraction)) + QLatin1Char('%');
}

QString available(int64_t count) {
    return Theme::bytes(count) + QStringLiteral(" disponibles");
}

Header header(const HeaderInput& input) {
    if (!input.hasScanned)
        return {Phase::notScanned, available(input.available),
                QStringLiteral("Quon revisa cachés, restos de apps, datos de desarrollo y archivos grandes. "
                               "No borra nada sin preguntarte."),
                0};
    if (input.isAnalyzing) {
        // With 12 categories and 3 loading this reads "9 de 12" and gives 0.75; no categories
        // gives 1.0 and avoids dividing by zero.
        const int done = input.categories - input.loading;
        return {Phase::analysing, QStringLiteral("Analizando…"),
                QStringLiteral("%1 de %2 zonas revisadas").arg(done).arg(input.categories),
                input.categories > 0 ? double(done) / double(input.categories) : 1.0};
    }
    const QString title = input.totalFound < 1 ? QStringLiteral("Todo limpio")
                                               : QStringLiteral("Hay ") + Theme::bytes(input.totalFound) +
                                                     QStringLiteral(" que puedes recuperar");
    return {Phase::scanned, title,
            Theme::bytes(input.safeSize) +
                QStringLiteral(" se pueden borrar sin riesgo. El resto, mejor que lo revises."),
            1};
}

// Sizes 5, 0, 9, 5 give the third title, then the first, then the fourth: zeros drop out and the
// stable sort keeps ties in order. Nothing found gives an empty string.
QString safeTitles(const std::vector<std::pair<CleanCategory, int64_t>>& safe) {
    std::vector<std::pair<QString, int64_t>> found;
    for (const auto& [category, size] : safe)
        if (size > 0) found.emplace_back(QString::fromStdString(category.title), size);
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    QStringList titles;
    for (std::size_t i = 0; i < found.size() && i < 4; ++i)
        titles << found[i].first;
    return titles.join(QStringLiteral(" · "));
}

} // namespace HomeStatus
