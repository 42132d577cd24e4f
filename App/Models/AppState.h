#pragma once
// The one root state: the pane shown, the volume figures, Full Disk Access, the deletion notice, the bytes
// freed since launch, and the feature models. Lives on the main thread.
#include "App/Models/Haptic.h"
#include "Core/Cleanup.h"
#include "Core/Deleter.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class MapModel;
class CleanModel;
class AppsModel;
class ActivityModel;
class PerformanceModel;
struct AppStateServices; // App/Models/Services.h

// The six sidebar panes, in sidebar order.
enum class Pane { home, map, clean, apps, activity, performance };
inline constexpr std::array<Pane, 6> allPanes{Pane::home, Pane::map,      Pane::clean,
                                              Pane::apps, Pane::activity, Pane::performance};
// "home", "map", ...: the case name, also the pane's identity.
[[nodiscard]] QString rawValue(Pane pane);
// "Resumen", "Mapa", "Limpieza", "Apps", "Actividad", "Rendimiento".
[[nodiscard]] QString title(Pane pane);
// The system symbol name of the sidebar row.
[[nodiscard]] QString symbol(Pane pane);
// Only a raw value exactly as written gives a pane.
[[nodiscard]] std::optional<Pane> pane(const QString& rawValue);

// The notice of one finished deletion batch; every toast has an identifier of its own.
struct Toast {
    QUuid id;
    int64_t freed = 0;
    int failures = 0;
    bool operator==(const Toast&) const = default;
};

class AppState : public QObject {
    Q_OBJECT
  public:
    // Real engines: volume "/", the Full Disk Access probe, the real scanners, deleter and catalogues, the
    // running applications. Starts the activity model's refresh loop as its last step.
    explicit AppState(QObject* parent = nullptr);
    // Engines and the toast's lifetime given (tests).
    explicit AppState(const AppStateServices& services, QObject* parent = nullptr);
    ~AppState() override;

    [[nodiscard]] Pane section() const { return section_; }
    void setSection(Pane pane);
    [[nodiscard]] const DiskInfo& disk() const { return disk_; }
    [[nodiscard]] bool hasFullDiskAccess() const { return hasFullDiskAccess_; }
    [[nodiscard]] bool showPermissions() const { return showPermissions_; }
    void setShowPermissions(bool shown); // the permission sheet's own binding
    [[nodiscard]] const std::optional<Toast>& toast() const { return toast_; }
    [[nodiscard]] int64_t totalFreedThisSession() const { return totalFreedThisSession_; }

    // The feature models, owned for the life of this object.
    [[nodiscard]] MapModel* map() const { return map_; }
    [[nodiscard]] CleanModel* clean() const { return clean_; }
    [[nodiscard]] AppsModel* apps() const { return apps_; }
    [[nodiscard]] ActivityModel* activity() const { return activity_; }
    [[nodiscard]] PerformanceModel* performance() const { return performance_; }

    // New volume figures and access flag; closes the permission sheet when access has just been granted.
    void refreshDisk();
    // The home pane's full analysis: the cleanup scan, and the applications read afresh unless loading.
    void analyze();
    // A cleanup category is still scanning, or the applications are loading.
    [[nodiscard]] bool isAnalyzing() const;
    // The catalogue's categories selected by default, in catalogue order.
    [[nodiscard]] std::vector<CleanCategory> safeCategories() const;
    // Bytes the cleaning model holds for the safe categories.
    [[nodiscard]] int64_t safeSize() const;
    // Opens the clean pane at one category's detail.
    void reveal(const CleanCategory& category);
    // Opens the apps pane sorted by last use.
    void showUnusedApps();
    // After every deletion batch: adds to the session total, refreshes the figures, shows a toast that
    // clears itself after the toast's lifetime unless a newer one replaced it.
    void report(int64_t freed, int failures);

  signals:
    void sectionChanged();
    void diskChanged(); // on every assignment
    void hasFullDiskAccessChanged();
    void showPermissionsChanged();
    void toastChanged();
    void totalFreedThisSessionChanged();
    // Derived values, emitted only when they change.
    void isAnalyzingChanged();
    void safeSizeChanged();
    // Feedback asked for by any of the models.
    void haptic(Haptic kind);

  private:
    void setDisk(const DiskInfo& disk);
    void setHasFullDiskAccess(bool value);
    void setToast(std::optional<Toast> toast);
    void followDerived();

    std::function<DiskInfo()> readDisk_;
    std::function<bool()> refreshAccess_;
    int toastMilliseconds_ = 4000;

    Pane section_ = Pane::home;
    DiskInfo disk_;
    bool hasFullDiskAccess_ = false;
    bool showPermissions_ = false;
    std::optional<Toast> toast_;
    int64_t totalFreedThisSession_ = 0;
    MapModel* map_ = nullptr;
    CleanModel* clean_ = nullptr;
    AppsModel* apps_ = nullptr;
    ActivityModel* activity_ = nullptr;
    PerformanceModel* performance_ = nullptr;

    bool lastIsAnalyzing_ = false;
    int64_t lastSafeSize_ = 0;
};
