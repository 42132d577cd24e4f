/*
 * Turns the numbers and flags of the clean pane into its Spanish labels and into the decisions
 * that enable its buttons. The functions keep no state, so a view can ask again on each refresh
 * and in any order. Item counts use the wording of the delete confirmation, which keeps row and
 * question alike.
 */
#include "Views/Clean/CleanTexts.h"

#include "Core/Format.h"
#include "Views/Common/Controls.h"
#include "Views/Common/Theme.h"

namespace CleanTexts {
QString itemCount(int64_t count) {
    return DeleteConfirmation::countText(count);
}

QString subtitle(bool scanning, int64_t totalFound) {
    return scanning ? QStringLiteral("Analizando…")
                    : Theme::bytes(totalFound) + QStringLiteral(" encontrados");
}

QString summaryHeading(bool scanning) {
    return scanning ? QStringLiteral("Buscando espacio…") : QStringLiteral("Puedes liberar");
}

// The selection is ignored while scanning, and done and total are ignored otherwise.
QString summaryCount(bool scanning, int done, int total, int selectedCount) {
    if (scanning) return QStringLiteral("%1 de %2 zonas revisadas").arg(done).arg(total);
    return selectedCount == 1 ? QStringLiteral("1 elemento seleccionado")
                              : QString::number(selectedCount) + QStringLiteral(" elementos seleccionados");
}

// Goes by size, not by count: a selection that adds up to 0 bytes leaves the button disabled.
bool cleanEnabled(int64_t totalSelected, bool cleaning, bool scanning) {
    return totalSelected != 0 && !cleaning && !scanning;
}

bool rescanEnabled(bool scanning, bool cleaning) {
    return !scanning && !cleaning;
}

QString checkHelp(CleanModel::CategoryState state) {
    return state == CleanModel::CategoryState::all ? QStringLiteral("No limpiar")
                                                   : QStringLiteral("Limpiar todo");
}

QString detailSubtitle(int chosen, int total) {
    return QStringLiteral("%1 de %2 seleccionados").arg(chosen).arg(total);
}

QString markAll(CleanModel::CategoryState state) {
    return state == CleanModel::CategoryState::all ? QStringLiteral("Desmarcar todo")
                                                   : QStringLiteral("Marcar todo");
}

QString detailClean(int64_t chosenSize) {
    return QStringLiteral("Limpiar ") + Theme::bytes(chosenSize);
}

bool detailCleanEnabled(int chosen, bool cleaning) {
    return chosen > 0 && !cleaning;
}

QString detailSize(int64_t categorySize) {
    return QStringLiteral("de ") + Theme::bytes(categorySize);
}

// The subtitle is tested first and by its exact text, so rewording it where items are made would
// lose the logo. After that the extension decides: "notes.txt" gets the document, "Caches" the
// folder. An item without a URL gets the gear.
QString itemSymbol(const CleanItem& item) {
    if (item.subtitle && *item.subtitle == "Componente de macOS") return QStringLiteral("apple.logo");
    if (const auto url = item.url())
        return Path::extension(*url).empty() ? QStringLiteral("folder.fill") : QStringLiteral("doc.fill");
    return QStringLiteral("gearshape.fill");
}

} // namespace CleanTexts
