#pragma once
// The home pane's "Para revisar" list: a full disk, large optional categories, unused applications and
// the disk map not made yet. Rebuilt from the models on every evaluation; never stored.
#include "Core/Apps.h"
#include "Core/Cleanup.h"
#include "Core/Colors.h"

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class AppState;

struct Recommendation {
    QString id; // "full", "apps", "map", or a cleanup category's id
    QString symbol;
    NamedColor color = NamedColor::gray;
    QString title;
    QString detail;
    std::optional<int64_t> size; // absent: no size shown, and sorted first
    QString action;              // the button's title
    std::function<void()> perform;
};

namespace Recommendations {

// An optional category is recommended from this size on (50 MiB).
inline constexpr int64_t largeCategory = 52'428'800;
// The disk counts as almost full above this used share.
inline constexpr double fullDisk = 0.9;

// What the list is built from, as plain values.
struct Input {
    double diskFraction = 0;
    // Every category of the catalogue, in catalogue order, with the items the cleaning model holds for it.
    std::vector<std::pair<CleanCategory, std::vector<CleanItem>>> found;
    std::vector<InstalledApp> unused; // in the apps model's order
    bool sizesLoaded = false;
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
    QString locale; // ICU locale name of the relative last-use phrase ("es_ES")
    bool hasMap = false;
};

// What the buttons do.
struct Actions {
    std::function<void()> openMap;     // scan the home folder when no map exists yet, then show the map pane
    std::function<void()> exploreHome; // scan the home folder, then show the map pane
    std::function<void(const CleanCategory&)> reveal;
    std::function<void()> showUnusedApps;
};

[[nodiscard]] std::vector<Recommendation> build(const Input& input, const Actions& actions);

// The list over the root state's models, with buttons that act on them.
[[nodiscard]] std::vector<Recommendation>
build(AppState& state, std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// "ayer", "el mes pasado", "hace 4 meses": `date` relative to `now` in the words of `locale`, named forms
// where the language has them, full unit names otherwise. The largest calendar unit that differs is used.
[[nodiscard]] QString relativePhrase(std::chrono::system_clock::time_point date,
                                     std::chrono::system_clock::time_point now, const QString& locale);

// The user's current locale, as ICU names it.
[[nodiscard]] QString currentLocale();

} // namespace Recommendations
