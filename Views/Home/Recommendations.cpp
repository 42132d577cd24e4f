/*
 * Builds the home pane's recommendations from a plain snapshot, with no widgets involved. The
 * overload taking AppState copies what the models hold into an Input, binds the button callbacks
 * to that state, and hands both to the other overload, which alone decides what is listed, in what
 * wording and order. That split lets the rules run on plain values with a fixed `now` and locale.
 * relativePhrase supplies the last-use wording through ICU and returns an empty string if ICU
 * reports an error.
 */
#include "Views/Home/Recommendations.h"

#include "App/Models/AppState.h"
#include "App/Models/AppsModel.h"
#include "App/Models/CleanModel.h"
#include "App/Models/MapModel.h"
#include "Views/Common/Theme.h"

#include <QLocale>
#include <algorithm>
#include <limits>
#include <memory>
#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>

namespace Recommendations {
namespace {

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

// "a (1 GB), b (2 MB), c (3 KB)" and " y N más" when there are more than three.
template <class T, class Describe> QString firstThree(const std::vector<T>& list, Describe describe) {
    // Five entries give the first three joined by commas and then " y 2 más"; an empty list gives
    // an empty string.
    QStringList parts;
    for (std::size_t i = 0; i < list.size() && i < 3; ++i)
        parts << describe(list[i]);
    QString joined = parts.join(QStringLiteral(", "));
    if (list.size() >= 4) joined += QStringLiteral(" y %1 más").arg(list.size() - 3);
    return joined;
}

// An app without a known size counts as 0, so it sorts behind the measured ones and adds nothing
// to the sum.
int64_t measured(const InstalledApp& app) {
    return app.size.value_or(0);
}

} // namespace

std::vector<Recommendation> build(const Input& input, const Actions& actions) {
    std::vector<Recommendation> list;

    // The comparison is strict: a disk used to exactly 0.9 gets no warning.
    if (input.diskFraction > fullDisk) {
        list.push_back({QStringLiteral("full"), QStringLiteral("exclamationmark.triangle.fill"),
                        NamedColor::red, QStringLiteral("El disco está casi lleno"),
                        QStringLiteral("Con menos del 10 % libre macOS va más lento y no puede actualizarse. "
                                       "Explora el mapa para ver qué ocupa más."),
                        std::nullopt, QStringLiteral("Abrir mapa"), actions.openMap});
    }

    for (const auto& [category, items] : input.found) {
        if (category.selectedByDefault) continue;
        int64_t size = 0;
        for (const auto& item : items)
            size += item.size;
        // The limit itself qualifies: items adding up to exactly 52,428,800 bytes are listed, one
        // byte less is not.
        if (size < largeCategory) continue;
        // Sorted on a copy because the input is const; the stable sort keeps the model's order
        // among items of equal size.
        auto largest = items;
        std::stable_sort(largest.begin(), largest.end(),
                         [](const CleanItem& a, const CleanItem& b) { return a.size > b.size; });
        QString detail = firstThree(largest, [](const CleanItem& item) {
            return text(item.name) + QStringLiteral(" (") + Theme::bytes(item.size) + QStringLiteral(")");
        });
        detail += QStringLiteral(". ") + text(category.caution.value_or(category.subtitle));
        std::function<void()> perform;
        // The check keeps `perform` empty when there is no reveal callback; a lambda around an
        // empty std::function would look callable and throw when invoked. The category is captured
        // by value because the button is pressed long after `input` is gone.
        if (actions.reveal) perform = [reveal = actions.reveal, category] { reveal(category); };
        list.push_back({text(category.id), text(category.symbol), category.color, text(category.title),
                        detail, size, QStringLiteral("Revisar"), perform});
    }

    if (!input.unused.empty()) {
        const auto n = input.unused.size();
        auto largest = input.unused;
        std::stable_sort(largest.begin(), largest.end(), [](const InstalledApp& a, const InstalledApp& b) {
            return measured(a) > measured(b);
        });
        QString detail = firstThree(largest, [&](const InstalledApp& app) {
            const QString used = app.lastUsed ? QStringLiteral("abierta ") +
                                                    relativePhrase(*app.lastUsed, input.now, input.locale)
                                              : QStringLiteral("nunca abierta");
            return text(app.name) + QStringLiteral(" (") + used + QStringLiteral(")");
        });
        // Until the sizes are loaded the total stays absent, since a sum with unmeasured apps
        // counted as 0 would look like a real figure.
        std::optional<int64_t> size;
        if (input.sizesLoaded) {
            int64_t sum = 0;
            for (const auto& app : input.unused)
                sum += measured(app);
            size = sum;
        }
        list.push_back({QStringLiteral("apps"), QStringLiteral("square.stack.3d.up.slash.fill"),
                        NamedColor::purple,
                        n == 1 ? QStringLiteral("1 app sin usar") : QStringLiteral("%1 apps sin usar").arg(n),
                        detail, size, QStringLiteral("Revisar"), actions.showUnusedApps});
    }

    if (!input.hasMap) {
        list.push_back(
            {QStringLiteral("map"), QStringLiteral("circle.hexagongrid.fill"), NamedColor::blue,
             QStringLiteral("Explora tu carpeta personal"),
             QStringLiteral("Mira en burbujas qué carpetas ocupan más y entra en ellas para encontrar "
                            "archivos olvidados."),
             std::nullopt, QStringLiteral("Abrir mapa"), actions.exploreHome});
    }

    // Stands in for an absent size while sorting, so those entries come before every real size.
    // Being stable, the sort leaves them in the order they were added: the full disk, then apps
    // not measured yet, then the map.
    static constexpr int64_t unsized = std::numeric_limits<int64_t>::max();
    std::stable_sort(list.begin(), list.end(), [](const Recommendation& a, const Recommendation& b) {
        return a.size.value_or(unsized) > b.size.value_or(unsized);
    });
    return list;
}

std::vector<Recommendation> build(AppState& state, std::chrono::system_clock::time_point now) {
    Input input;
    input.diskFraction = state.disk().fraction();
    for (const auto& category : state.clean()->categories())
        input.found.emplace_back(category, state.clean()->items(category));
    input.unused = state.apps()->unused();
    input.sizesLoaded = state.apps()->sizesLoaded();
    input.now = now;
    input.locale = currentLocale();
    input.hasMap = state.map()->root() != nullptr;

    // The callbacks capture this pointer by value, as the local Input and Actions end with this
    // function. The AppState must therefore outlive the returned list.
    AppState* app = &state;
    Actions actions;
    actions.openMap = [app] {
        // An existing map is shown as it is, without a new scan.
        if (!app->map()->root()) app->map()->scan(MapModel::Scope::home());
        app->setSection(Pane::map);
    };
    actions.exploreHome = [app] {
        app->map()->scan(MapModel::Scope::home());
        app->setSection(Pane::map);
    };
    actions.reveal = [app](const CleanCategory& category) { app->reveal(category); };
    actions.showUnusedApps = [app] { app->showUnusedApps(); };
    return build(input, actions);
}

QString relativePhrase(std::chrono::system_clock::time_point date, std::chrono::system_clock::time_point now,
                       const QString& locale) {
    using namespace std::chrono;
    const icu::Locale where(locale.toStdString().c_str());
    // ICU calls do nothing once `status` holds a failure, so one check can cover the several calls
    // before it.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(where, status));
    if (U_FAILURE(status)) return {};
    // UDate is a count of milliseconds since the Unix epoch, held as a double.
    const auto millis = [](system_clock::time_point t) {
        return static_cast<UDate>(duration_cast<milliseconds>(t.time_since_epoch()).count());
    };
    calendar->setTime(millis(date), status);
    const UDate target = millis(now);

    // The calendar steps from `date` towards `now` unit by unit; the first unit that moves names the phrase.
    struct Step {
        UCalendarDateFields field;
        URelativeDateTimeUnit unit;
    };
    static constexpr Step steps[] = {
        {UCAL_YEAR, UDAT_REL_UNIT_YEAR},         {UCAL_MONTH, UDAT_REL_UNIT_MONTH},
        {UCAL_WEEK_OF_YEAR, UDAT_REL_UNIT_WEEK}, {UCAL_DATE, UDAT_REL_UNIT_DAY},
        {UCAL_HOUR_OF_DAY, UDAT_REL_UNIT_HOUR},  {UCAL_MINUTE, UDAT_REL_UNIT_MINUTE},
        {UCAL_SECOND, UDAT_REL_UNIT_SECOND},
    };
    // From 15 March to 20 July of one year the year step gives 0 and the month step 4, so the loop
    // stops with 4 months and the days left over are ignored. If no unit differs, 0 seconds
    // remains.
    int32_t amount = 0;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    for (const auto& step : steps) {
        // fieldDifference also moves the calendar forward by the amount it returns, and the result
        // is positive when `target` is later. The steps must therefore run from the largest unit
        // to the smallest.
        const int32_t difference = calendar->fieldDifference(target, step.field, status);
        if (U_FAILURE(status)) return {};
        if (difference != 0) {
            amount = difference;
            unit = step.unit;
            break;
        }
    }

    icu::RelativeDateTimeFormatter formatter(where, nullptr, UDAT_STYLE_LONG,
                                             UDISPCTX_CAPITALIZATION_FOR_MIDDLE_OF_SENTENCE, status);
    if (U_FAILURE(status)) return {};
    icu::UnicodeString phrase;
    // A date before `now` lies in the past: a negative offset ("hace …", "ayer").
    formatter.format(-static_cast<double>(amount), unit, phrase, status);
    if (U_FAILURE(status)) return {};
    // Both sides are UTF-16, so no conversion is needed; the constructor copies the text, which
    // has to outlive the local `phrase`.
    return QString(reinterpret_cast<const QChar*>(phrase.getBuffer()), phrase.length());
}

QString currentLocale() {
    return QLocale().name();
}

} // namespace Recommendations
