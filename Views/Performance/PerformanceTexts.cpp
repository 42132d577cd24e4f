/*
 * Turns the model's values into the Spanish texts and the menus of the performance views, without
 * touching a widget or changing any state. Texts come back as ready strings. Menus come back as
 * ordered entries, in which an action value tells the view what to connect, so the conditions for
 * an entry are kept here and its effect in the view. A divider is an entry with an empty text and
 * symbol, which the view must turn into a separator.
 */
#include "Views/Performance/PerformanceTexts.h"

#include "Core/Format.h"
#include "Views/Home/Recommendations.h"

#include <QStringList>
#include <algorithm>

namespace PerformanceTexts {

namespace {
QString text(const std::string& s) {
    return QString::fromStdString(s);
}
// The "s" goes at the very end, so the phrase must end in the word that changes, and it brings its
// own leading space. With " entrada", 1 gives "1 entrada", 2 gives "2 entradas" and 0 gives "0
// entradas".
QString plural(int count, const QString& word) {
    return QString::number(count) + word + (count == 1 ? QString() : QStringLiteral("s"));
}
} // namespace

QString subtitle(const std::vector<LaunchItem>& items) {
    // Counts what is enabled, whether or not it is loaded: three items with one switched off give
    // 2.
    const auto on =
        std::count_if(items.begin(), items.end(), [](const LaunchItem& i) { return i.isEnabled; });
    return QString::number(on) + QStringLiteral(" ítems de inicio activos");
}

QString scopeLine(const LaunchItem& item) {
    // The length is passed along with the pointer, so the conversion does not rely on a
    // terminating zero.
    return QString::fromUtf8(scopeName(item.scope).data(), qsizetype(scopeName(item.scope).size())) +
           QStringLiteral(" · ") + text(item.label);
}

QString launchTooltip(const LaunchItem& item) {
    return text(item.program.empty() ? item.url : item.program);
}

QString deleteTitle(const LaunchItem& item) {
    return QStringLiteral("¿Eliminar «") + text(item.name) + QStringLiteral("»?");
}

QString deleteMessage() {
    return QStringLiteral(
        "Se para el servicio y se borra su archivo de configuración. Si la app lo necesita, "
        "puede volver a crearlo. Para no tocar nada, mejor desactívalo.");
}

// The conditions go from the strongest to the weakest: an emptied list is reported even if it had
// been read, and counts appear only once the reading has succeeded. Five apps, three of them
// allowed, with two orphans give "3 de 5 permitidas · 2 ya no instaladas".
QString backgroundSummary(bool resetPending, const std::optional<bool>& loaded,
                          const std::vector<BackgroundApp>& apps, int orphaned) {
    if (resetPending) return QStringLiteral("Lista vaciada: macOS la rehace al reiniciar");
    // Comparing the optional with true covers both the empty value and false, so a list not yet
    // asked for and one being read get the same general line.
    if (loaded != true) return QStringLiteral("Apps que macOS deja trabajar en segundo plano");
    const auto allowed =
        std::count_if(apps.begin(), apps.end(), [](const BackgroundApp& a) { return a.isAllowed; });
    QString out = QString::number(allowed) + QStringLiteral(" de ") + QString::number(apps.size()) +
                  QStringLiteral(" permitidas");
    if (orphaned > 0) out += QStringLiteral(" · ") + plural(orphaned, QStringLiteral(" ya no instalada"));
    return out;
}

QString privacySummary(bool hasFullDiskAccess, const std::vector<PrivacyClient>& clients) {
    // The note about access appears only when there is nothing to show. Clients that are already
    // known are still counted without the access.
    if (!hasFullDiskAccess && clients.empty()) return QStringLiteral("Necesita Acceso total al disco");
    QString out = QString::number(clients.size()) + QStringLiteral(" apps con permisos");
    // The two counts are independent, so a client that is an orphan and also has a denied grant is
    // in both. Four clients, one of them like that, give "4 apps con permisos · 1 con permisos
    // denegados · 1 sin app".
    const auto denied = std::count_if(clients.begin(), clients.end(),
                                      [](const PrivacyClient& c) { return !c.denied().empty(); });
    const auto orphans =
        std::count_if(clients.begin(), clients.end(), [](const PrivacyClient& c) { return c.isOrphan(); });
    if (denied > 0)
        out += QStringLiteral(" · ") + QString::number(denied) + QStringLiteral(" con permisos denegados");
    if (orphans > 0) out += QStringLiteral(" · ") + QString::number(orphans) + QStringLiteral(" sin app");
    return out;
}

QString maintenanceDetail(const MaintenanceTask& task, const std::optional<int>& snapshotCount) {
    // An empty count means the snapshots have not been counted, which differs from zero. Uncounted
    // leaves the task's own detail, zero replaces it with a sentence of its own, and 3 puts "3
    // instantáneas en el disco." in front of it.
    if (task.id != "snapshots" || !snapshotCount) return text(task.detail);
    if (*snapshotCount == 0) return QStringLiteral("No hay instantáneas locales ahora mismo.");
    return plural(*snapshotCount, QStringLiteral(" instantánea")) + QStringLiteral(" en el disco. ") +
           text(task.detail);
}

// Copying the path is offered only for an item that names a program. The divider keeps the
// deletion apart from the harmless entries.
std::vector<LaunchEntry> launchMenu(const LaunchItem& item) {
    std::vector<LaunchEntry> out{
        {LaunchAction::reveal, QStringLiteral("Mostrar en Finder"), QStringLiteral("folder")}};
    if (!item.program.empty())
        out.push_back({LaunchAction::copyProgram, QStringLiteral("Copiar ruta del programa"),
                       QStringLiteral("doc.on.doc")});
    out.push_back({LaunchAction::divider, {}, {}});
    out.push_back({LaunchAction::remove, QStringLiteral("Eliminar…"), QStringLiteral("trash")});
    return out;
}

// ---- The background-apps page ----

QString backgroundSubtitle(const BackgroundApp& app, std::chrono::system_clock::time_point now,
                           const QString& locale) {
    // Being an orphan outranks the rest: developer and last use are left out even when they are
    // known.
    if (app.isOrphan()) return QStringLiteral("Ya no está instalada");
    QStringList parts;
    // Either part may be missing. The path is used only when both are, so the line does not stay
    // empty for lack of them.
    if (app.developer) parts << text(*app.developer);
    if (app.lastUse)
        parts << QStringLiteral("usada ") + Recommendations::relativePhrase(*app.lastUse, now, locale);
    if (!parts.isEmpty()) return parts.join(QStringLiteral(" · "));
    return text(tildePath(app.url));
}

QString backgroundOrphanLine(int count) {
    return QString::number(count) + QStringLiteral(" de una app que ya no está instalada");
}

// There are three shapes. An orphan gets removal and settings; an installed system app gets
// settings and reveal; any other installed app also gets a divider and the uninstall entry. An
// orphan has neither reveal nor uninstall.
std::vector<BackgroundEntry> backgroundMenu(const BackgroundApp& app) {
    std::vector<BackgroundEntry> out;
    const bool orphan = app.isOrphan();
    if (orphan)
        out.push_back(
            {BackgroundAction::removeOrphan, QStringLiteral("Quitar de la lista…"), QStringLiteral("trash")});
    out.push_back(
        {BackgroundAction::settings, QStringLiteral("Cambiar en Ajustes…"), QStringLiteral("gearshape")});
    if (!orphan) {
        out.push_back(
            {BackgroundAction::reveal, QStringLiteral("Mostrar en Finder"), QStringLiteral("folder")});
        if (!app.isSystem()) {
            out.push_back({BackgroundAction::divider, {}, {}});
            out.push_back(
                {BackgroundAction::uninstall, QStringLiteral("Desinstalar…"), QStringLiteral("trash")});
        }
    }
    return out;
}

// ---- The privacy page ----

QString rawValue(Filter filter) {
    // There is no default case, so a compiler that checks enum switches can point out a new filter
    // left without a text. The empty string after the switch serves only a value outside the enum.
    switch (filter) {
    case Filter::all:
        return QStringLiteral("Todos");
    case Filter::unused:
        return QStringLiteral("Denegados o sin app");
    }
    return {};
}

std::optional<Filter> filterFromRawValue(const QString& raw) {
    // Searches by comparing with rawValue(), so the two functions stay inverses when a text
    // changes. A new filter has to be in allFilters as well, or its text is not recognised here.
    for (auto f : allFilters)
        if (rawValue(f) == raw) return f;
    return std::nullopt;
}

std::vector<PrivacyClient> visible(const std::vector<PrivacyClient>& clients, Filter filter) {
    if (filter == Filter::all) return clients;
    std::vector<PrivacyClient> out;
    // Keeps a client that is an orphan or has at least one denied grant, in the order given. A
    // client with two allowed grants and one denied is therefore listed, with all three grants.
    for (const auto& c : clients)
        if (c.isOrphan() || !c.denied().empty()) out.push_back(c);
    return out;
}

// Both conditions must hold, so this number can be lower than the orphans counted in
// privacySummary(): an orphan that cannot be reset is left out.
int removableOrphans(const std::vector<PrivacyClient>& clients) {
    return int(std::count_if(clients.begin(), clients.end(),
                             [](const PrivacyClient& c) { return c.isOrphan() && c.canReset(); }));
}

QString privacyOrphanLine(int count) {
    return plural(count, QStringLiteral(" entrada")) + QStringLiteral(" de apps que ya no están instaladas");
}

QString privacyEmpty(bool hasFullDiskAccess) {
    return hasFullDiskAccess ? QStringLiteral("Nada que revisar.")
                             : QStringLiteral("Quon necesita Acceso total al disco para leer los permisos.");
}

QString grantLine(const PrivacyClient& client) {
    QStringList parts;
    // Follows the order of the grants and merges nothing, unlike settingsServices(), which drops
    // repeated services.
    for (const auto& grant : client.grants)
        parts << text(grant.service.name) + (grant.allowed ? QString() : QStringLiteral(" (denegado)"));
    return parts.join(QStringLiteral(" · "));
}

QString pathHint(const PrivacyClient& client) {
    if (!client.isPath) return {};
    // One allowed grant is enough to leave out the second sentence, which says that the program
    // has access to nothing.
    const bool someAllowed =
        std::any_of(client.grants.begin(), client.grants.end(), [](const auto& g) { return g.allowed; });
    const QString hint = QStringLiteral("Programa suelto: sólo se quita con − en Ajustes.");
    return someAllowed ? hint : hint + QStringLiteral(" Está denegado, así que no tiene acceso a nada.");
}

QString privacyTooltip(const PrivacyClient& client) {
    return client.canReset()
               ? QStringLiteral("Quitar permisos")
               : QStringLiteral("macOS sólo deja quitar esta entrada con el botón − de Ajustes");
}

QString privacyAlertTitle(const PrivacyClient& client) {
    return QStringLiteral("¿Quitar los permisos de «") + text(client.name()) + QStringLiteral("»?");
}

QString privacyAlertMessage() {
    return QStringLiteral("Si la app vuelve a necesitarlos, macOS te los pedirá otra vez.");
}

std::vector<PrivacyService> settingsServices(const PrivacyClient& client) {
    std::vector<PrivacyService> out;
    // Keeps the first of equal services: A, B, A becomes A, B. The search is linear and needs only
    // equality, not an order or a hash.
    for (const auto& grant : client.grants)
        if (std::find(out.begin(), out.end(), grant.service) == out.end()) out.push_back(grant.service);
    // UTF-8 bytes order as the code points do, so comparing the composed names' bytes is the plain order.
    auto composed = [](const PrivacyService& s) {
        // An accented letter can be stored as one code point or as a letter plus a mark. Composing
        // first makes both spellings compare equal. Accents are not folded: "Á" starts with the
        // byte C3, so it sorts after "Z", which is 5A.
        return text(s.name).normalized(QString::NormalizationForm_C).toStdString();
    };
    std::stable_sort(out.begin(), out.end(), [&](const PrivacyService& a, const PrivacyService& b) {
        return composed(a) < composed(b);
    });
    return out;
}

std::vector<PrivacyEntry> privacyMenu(const PrivacyClient& client, bool programExists) {
    std::vector<PrivacyEntry> out;
    // Removals come first, with a divider after them, and only for a client that can be reset. For
    // any other client the menu starts directly with the settings entries.
    if (client.canReset()) {
        out.push_back({PrivacyAction::removeAll,
                       QStringLiteral("Quitar todos los permisos…"),
                       QStringLiteral("hand.raised.slash"),
                       {}});
        const auto denied = client.denied();
        // Offered only when some grants are denied but not all. With one denied out of three it
        // removes that one; with three out of three it would do the same as removing everything.
        if (!denied.empty() && denied.size() < client.grants.size()) {
            std::vector<PrivacyService> services;
            for (const auto& grant : denied)
                services.push_back(grant.service);
            out.push_back({PrivacyAction::removeDenied, QStringLiteral("Quitar sólo los denegados"),
                           QStringLiteral("xmark.circle"), services});
        }
        // With a single grant this entry would repeat the one that removes everything, so the
        // separate ones start at two. Each carries just its own service and no symbol.
        if (client.grants.size() >= 2)
            for (const auto& grant : client.grants)
                out.push_back({PrivacyAction::removeOne, text(grant.service.name), {}, {grant.service}});
        out.push_back({PrivacyAction::divider, {}, {}, {}});
    }
    // One entry for each different service, in name order, so a service granted twice does not
    // appear twice. The wording changes for a loose program, which has to be removed in Settings
    // by hand.
    for (const auto& service : settingsServices(client)) {
        const QString name = text(service.name);
        out.push_back({PrivacyAction::openSettings,
                       client.isPath ? QStringLiteral("Quitar en Ajustes («") + name + QStringLiteral("»)…")
                                     : QStringLiteral("Abrir «") + name + QStringLiteral("» en Ajustes"),
                       QStringLiteral("gearshape"),
                       {service}});
    }
    if (client.isPath) {
        out.push_back(
            {PrivacyAction::copyPath, QStringLiteral("Copiar ruta"), QStringLiteral("doc.on.doc"), {}});
        // Whether the file exists is told by the caller, so this function does not look at the
        // disk and gives the same menu for the same arguments.
        if (programExists)
            out.push_back({PrivacyAction::revealProgram,
                           QStringLiteral("Mostrar en Finder"),
                           QStringLiteral("folder"),
                           {}});
    }
    if (client.appURL)
        out.push_back(
            {PrivacyAction::revealApp, QStringLiteral("Mostrar en Finder"), QStringLiteral("folder"), {}});
    return out;
}

} // namespace PerformanceTexts
