#pragma once
// The performance pane's and its two pages' texts and menus, as plain functions of the model's values.
#include "Core/Background/BackgroundItems.h"
#include "Core/Background/PrivacyGrants.h"
#include "Core/Performance/LaunchItems.h"
#include "Core/Performance/Maintenance.h"

#include <QString>
#include <array>
#include <chrono>
#include <optional>
#include <vector>

namespace PerformanceTexts {

// ---- The pane ----

// "3 ítems de inicio activos" (no singular).
[[nodiscard]] QString subtitle(const std::vector<LaunchItem>& items);
// "Tu usuario · com.example.agent"
[[nodiscard]] QString scopeLine(const LaunchItem& item);
// The program, else the property list's path.
[[nodiscard]] QString launchTooltip(const LaunchItem& item);
// "¿Eliminar «Name»?"
[[nodiscard]] QString deleteTitle(const LaunchItem& item);
[[nodiscard]] QString deleteMessage();
[[nodiscard]] QString backgroundSummary(bool resetPending, const std::optional<bool>& loaded,
                                        const std::vector<BackgroundApp>& apps, int orphaned);
[[nodiscard]] QString privacySummary(bool hasFullDiskAccess, const std::vector<PrivacyClient>& clients);
// The detail line of a maintenance row; the snapshot count shows on "snapshots" once counted.
[[nodiscard]] QString maintenanceDetail(const MaintenanceTask& task, const std::optional<int>& snapshotCount);

// The launch item's context menu.
enum class LaunchAction { reveal, copyProgram, divider, remove };
struct LaunchEntry {
    LaunchAction action;
    QString text;
    QString symbol;
    bool operator==(const LaunchEntry&) const = default;
};
[[nodiscard]] std::vector<LaunchEntry> launchMenu(const LaunchItem& item);

// ---- The background-apps page ----

// "Ya no está instalada", else developer and "usada " + relative date, else the path with "~".
[[nodiscard]] QString backgroundSubtitle(const BackgroundApp& app, std::chrono::system_clock::time_point now,
                                         const QString& locale);
// "2 de una app que ya no está instalada"
[[nodiscard]] QString backgroundOrphanLine(int count);

enum class BackgroundAction { removeOrphan, settings, reveal, divider, uninstall };
struct BackgroundEntry {
    BackgroundAction action;
    QString text;
    QString symbol;
    bool operator==(const BackgroundEntry&) const = default;
};
[[nodiscard]] std::vector<BackgroundEntry> backgroundMenu(const BackgroundApp& app);

// ---- The privacy page ----

enum class Filter { all, unused };
inline constexpr std::array<Filter, 2> allFilters{Filter::all, Filter::unused};
// "Todos", "Denegados o sin app"
[[nodiscard]] QString rawValue(Filter filter);
[[nodiscard]] std::optional<Filter> filterFromRawValue(const QString& rawValue);
[[nodiscard]] std::vector<PrivacyClient> visible(const std::vector<PrivacyClient>& clients, Filter filter);
// Clients that are orphans and can be reset.
[[nodiscard]] int removableOrphans(const std::vector<PrivacyClient>& clients);
// "1 entrada de apps que ya no están instaladas"
[[nodiscard]] QString privacyOrphanLine(int count);
// "Nada que revisar." or the Full Disk Access note.
[[nodiscard]] QString privacyEmpty(bool hasFullDiskAccess);
// "Cámara · Micrófono (denegado)"
[[nodiscard]] QString grantLine(const PrivacyClient& client);
// The hint under a loose program; empty for an application.
[[nodiscard]] QString pathHint(const PrivacyClient& client);
[[nodiscard]] QString privacyTooltip(const PrivacyClient& client);
[[nodiscard]] QString privacyAlertTitle(const PrivacyClient& client);
[[nodiscard]] QString privacyAlertMessage();
// The client's services once each, by name in code-point order (not localised), stable.
[[nodiscard]] std::vector<PrivacyService> settingsServices(const PrivacyClient& client);

enum class PrivacyAction {
    removeAll,
    removeDenied,
    removeOne,
    divider,
    openSettings,
    copyPath,
    revealProgram,
    revealApp
};
struct PrivacyEntry {
    PrivacyAction action;
    QString text;
    QString symbol;
    std::vector<PrivacyService> services; // the services a removal or a settings entry is about
    bool operator==(const PrivacyEntry&) const = default;
};
// The menu in order; the "Quitar un permiso" submenu's entries are `removeOne` entries in grant order.
// `programExists`: a file is at a path client's program path.
[[nodiscard]] std::vector<PrivacyEntry> privacyMenu(const PrivacyClient& client, bool programExists);

} // namespace PerformanceTexts
