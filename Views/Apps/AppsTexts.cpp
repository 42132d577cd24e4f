/*
 * Turns the data of the apps pane into the Spanish texts, symbols and colours it shows, and holds
 * the rule for when uninstalling is possible. The functions keep no state and work only from their
 * arguments, apart from two constant tables that map folder names to a symbol and a label. The
 * detail pane calls them at each refresh.
 */
#include "Views/Apps/AppsTexts.h"

#include "Views/Common/Theme.h"
#include "Views/Home/Recommendations.h"

#include <string_view>

namespace AppsTexts {

QString subtitle(bool loading, std::size_t installed) {
    if (loading) return QStringLiteral("Buscando…");
    return QString::number(installed) + QStringLiteral(" instaladas");
}

QString sizeText(const std::optional<int64_t>& size) {
    // An unknown size gives an empty text; a known size of 0 is still formatted.
    return size ? Theme::bytes(*size) : QString();
}

QString usedText(const std::optional<std::chrono::system_clock::time_point>& lastUsed,
                 std::chrono::system_clock::time_point now) {
    if (!lastUsed) return {};
    return QStringLiteral("Usada ") +
           Recommendations::relativePhrase(*lastUsed, now, QStringLiteral("es_ES"));
}

QString sortTooltip(AppsModel::Sort sort) {
    return QStringLiteral("Ordenar por ") + AppsModel::rawValue(sort).toLower();
}

QString versionLine(const std::optional<std::string>& version, const std::optional<std::string>& bundleID) {
    QStringList parts;
    // Joining a list leaves no stray separator when a part is missing. Version 2.1 with
    // com.example.app gives "Versión 2.1 · com.example.app"; without a version only the identifier
    // remains.
    if (version) parts << QStringLiteral("Versión ") + QString::fromStdString(*version);
    if (bundleID) parts << QString::fromStdString(*bundleID);
    return parts.join(QStringLiteral(" · "));
}

std::vector<Tag> tags(bool isAppStore, bool running) {
    std::vector<Tag> shown;
    // The order is fixed, so AppDetail can compare two results to see whether the header changed.
    if (isAppStore) shown.push_back({QStringLiteral("App Store"), NamedColor::blue});
    if (running) shown.push_back({QStringLiteral("Abierta"), NamedColor::green});
    return shown;
}

QString hint(const std::string& bundlePath) {
    if (bundlePath.starts_with("/Applications"))
        return QStringLiteral("Puede pedirte la contraseña de administrador");
    return QStringLiteral("Se borrará para siempre");
}

int chosenCount(const std::vector<CleanItem>& removalItems, const std::set<std::string>& excluded) {
    int count = 0;
    // Walks the items instead of subtracting the set's size, because the set may hold ids that are
    // not in the list. Items a, b, c with b and z excluded give 2, not 1.
    for (const auto& item : removalItems)
        if (!excluded.contains(item.id)) ++count;
    return count;
}

bool uninstallEnabled(bool isRemoving, bool leftoversLoading, int chosenCount) {
    // The button's state and confirm() both use this rule, so they cannot disagree.
    return !isRemoving && !leftoversLoading && chosenCount > 0;
}

namespace {
struct SymbolEntry {
    std::string_view name;
    const char* symbol;
    NamedColor color;
};
constexpr SymbolEntry symbolTable[] = {
    {"Preferences", "gearshape.fill", NamedColor::gray},
    {"Caches", "internaldrive.fill", NamedColor::teal},
    {"Containers", "shippingbox.fill", NamedColor::brown},
    {"Group Containers", "shippingbox.fill", NamedColor::brown},
    {"LaunchAgents", "bolt.fill", NamedColor::orange},
    {"LaunchDaemons", "bolt.fill", NamedColor::orange},
    {"PrivilegedHelperTools", "bolt.fill", NamedColor::orange},
    {"Logs", "doc.text.fill", NamedColor::gray},
    {"HTTPStorages", "globe", NamedColor::blue},
    {"WebKit", "globe", NamedColor::blue},
    {"Cookies", "globe", NamedColor::blue},
};

struct LabelEntry {
    std::string_view name;
    const char* label;
};
// Application Support, Saved Application State and Application Scripts have a label here but no
// entry in symbolTable, so they show the default folder symbol.
constexpr LabelEntry labelTable[] = {
    {"Application Support", "Datos de la app"},
    {"Caches", "Cachés"},
    {"Preferences", "Preferencias"},
    {"Containers", "Contenedor"},
    {"Group Containers", "Contenedor compartido"},
    {"Saved Application State", "Estado de ventanas"},
    {"HTTPStorages", "Datos web"},
    {"WebKit", "Datos web"},
    {"Cookies", "Datos web"},
    {"Logs", "Registros"},
    {"LaunchAgents", "Arranque automático"},
    {"LaunchDaemons", "Arranque automático"},
    {"PrivilegedHelperTools", "Herramienta auxiliar"},
    {"Application Scripts", "Scripts"},
};
} // namespace

std::pair<QString, NamedColor> removalSymbol(const std::string& name) {
    // Names must match exactly, including case. The symbol does not depend on the label table, so
    // a new folder kind may need an entry in both.
    for (const auto& entry : symbolTable)
        if (entry.name == name) return {QString::fromUtf8(entry.symbol), entry.color};
    return {QStringLiteral("folder.fill"), NamedColor::indigo};
}

QString removalLabel(const std::string& name, bool isApp) {
    // Tested first, so the application's own name is not looked up. A name outside the table is
    // shown as it is.
    if (isApp) return QStringLiteral("Aplicación");
    for (const auto& entry : labelTable)
        if (entry.name == name) return QString::fromUtf8(entry.label);
    return QString::fromStdString(name);
}

} // namespace AppsTexts
