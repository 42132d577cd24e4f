#pragma once
// What the clean pane's overview and category page say, and when their buttons can be pressed.
#include "App/Models/CleanModel.h"
#include "Core/Cleanup.h"

#include <QString>
#include <cstdint>

namespace CleanTexts {

// "1 elemento", otherwise the plain count and " elementos".
[[nodiscard]] QString itemCount(int64_t count);

// Overview.
[[nodiscard]] QString subtitle(bool scanning, int64_t totalFound); // "Analizando…" / "… encontrados"
[[nodiscard]] QString summaryHeading(bool scanning);               // "Buscando espacio…" / "Puedes liberar"
// "3 de 18 zonas revisadas" while scanning, else "1 elemento seleccionado" / "N elementos seleccionados".
[[nodiscard]] QString summaryCount(bool scanning, int done, int total, int selectedCount);
[[nodiscard]] bool cleanEnabled(int64_t totalSelected, bool cleaning, bool scanning);
[[nodiscard]] bool rescanEnabled(bool scanning, bool cleaning);
// The hover help of a category's check circle.
[[nodiscard]] QString checkHelp(CleanModel::CategoryState state); // "No limpiar" / "Limpiar todo"

// Category page.
[[nodiscard]] QString detailSubtitle(int chosen, int total);    // "2 de 5 seleccionados"
[[nodiscard]] QString markAll(CleanModel::CategoryState state); // "Desmarcar todo" / "Marcar todo"
[[nodiscard]] QString detailClean(int64_t chosenSize);          // "Limpiar 1,2 GB"
[[nodiscard]] bool detailCleanEnabled(int chosen, bool cleaning);
[[nodiscard]] QString detailSize(int64_t categorySize); // "de 3 GB"
// The symbol of an item without an owning application.
[[nodiscard]] QString itemSymbol(const CleanItem& item);

} // namespace CleanTexts
