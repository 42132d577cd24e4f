#pragma once
// What the apps pane says, and when its buttons can be pressed: the list's subtitle, row and sort texts,
// the detail's header line, tags, hint, removal-row symbols and labels.
#include "App/Models/AppsModel.h"
#include "Core/Cleanup.h"
#include "Core/Colors.h"

#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace AppsTexts {

// The list.
// "Buscando…" while loading, else the count of all installed applications and " instaladas".
[[nodiscard]] QString subtitle(bool loading, std::size_t installed);
// A row's size; empty while it is not measured (never "0 KB" for an unknown size).
[[nodiscard]] QString sizeText(const std::optional<int64_t>& size);
// "Usada ayer", "Usada hace 3 meses": the date relative to `now` in Spanish (Spain); empty without a date.
[[nodiscard]] QString usedText(const std::optional<std::chrono::system_clock::time_point>& lastUsed,
                               std::chrono::system_clock::time_point now);
// "Ordenar por tamaño".
[[nodiscard]] QString sortTooltip(AppsModel::Sort sort);

// The detail.
// "Versión 2.1 · com.example.app", with the absent parts left out; empty when both are absent.
[[nodiscard]] QString versionLine(const std::optional<std::string>& version,
                                  const std::optional<std::string>& bundleID);
struct Tag {
    QString text;
    NamedColor color;
    bool operator==(const Tag&) const = default;
};
// "App Store" in blue for a store application, then "Abierta" in green while it runs.
[[nodiscard]] std::vector<Tag> tags(bool isAppStore, bool running);
// Under the total: applications under "/Applications" may need the administrator.
[[nodiscard]] QString hint(const std::string& bundlePath);
// The removal rows still ticked.
[[nodiscard]] int chosenCount(const std::vector<CleanItem>& removalItems,
                              const std::set<std::string>& excluded);
[[nodiscard]] bool uninstallEnabled(bool isRemoving, bool leftoversLoading, int chosenCount);
// A removal row's tile, chosen by the Library folder the leftover was found in.
[[nodiscard]] std::pair<QString, NamedColor> removalSymbol(const std::string& name);
// "Aplicación" for the bundle's own row; otherwise the folder's Spanish name, or the name itself.
[[nodiscard]] QString removalLabel(const std::string& name, bool isApp);

} // namespace AppsTexts
