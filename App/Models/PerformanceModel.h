#pragma once
// The performance pane's state: launch items, maintenance runs and their outcomes, the local-snapshot count,
// the background-item list and the privacy permissions. Lives on the main thread; every engine call runs
// on a worker.
#include "App/Models/Haptic.h"
#include "Core/Background/BackgroundItems.h"
#include "Core/Background/PrivacyGrants.h"
#include "Core/Performance/Admin.h"
#include "Core/Performance/LaunchItems.h"
#include "Core/Performance/Maintenance.h"
#include "Core/Shell.h"

#include <QObject>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class PerformanceModel : public QObject {
    Q_OBJECT
  public:
    // The last result of one maintenance task.
    struct Outcome {
        bool ok = false;
        std::string message; // "Hecho", "Cancelado", "Sin errores", "Error" or the command's last line
        bool operator==(const Outcome&) const = default;
    };

    // A maintenance command run as the user may take this long.
    static constexpr double taskTimeout = 600;

    // What the model calls; the defaults are the real engines. Each is called on a worker thread.
    struct Engines {
        std::function<std::vector<LaunchItem>()> loadItems = [] { return LaunchItems::load(); };
        std::function<bool(const LaunchItem&, bool)> setEnabled = [](const LaunchItem& item, bool on) {
            return LaunchItems::setEnabled(item, on);
        };
        std::function<bool(const LaunchItem&)> removeItem = [](const LaunchItem& item) {
            return LaunchItems::remove(item);
        };
        std::function<bool(const std::string&)> admin = [](const std::string& text) {
            return Admin::run(text);
        };
        std::function<ShellResult(const std::string&, const std::vector<std::string>&, double)> shell =
            [](const std::string& path, const std::vector<std::string>& args, double timeout) {
                return Shell::run(path, args, timeout);
            };
        std::function<int()> snapshotCount = [] { return MaintenanceCatalog::localSnapshotCount(); };
        std::function<std::vector<BackgroundApp>()> loadBackground = [] { return BackgroundItems::load(); };
        std::function<bool()> resetBackground = [] { return BackgroundItems::reset(); };
        std::function<std::vector<PrivacyClient>()> loadPrivacy = [] { return PrivacyGrants::load(); };
        std::function<bool(const PrivacyClient&, const std::vector<PrivacyService>&)> resetPrivacy =
            [](const PrivacyClient& client, const std::vector<PrivacyService>& services) {
                return PrivacyGrants::reset(client, services);
            };
    };

    explicit PerformanceModel(QObject* parent = nullptr);
    explicit PerformanceModel(Engines engines, QObject* parent = nullptr);

    [[nodiscard]] const std::vector<LaunchItem>& items() const { return items_; }
    [[nodiscard]] bool isLoading() const { return isLoading_; }
    [[nodiscard]] const std::set<std::string>& running() const { return running_; }
    [[nodiscard]] const std::map<std::string, Outcome>& outcomes() const { return outcomes_; }
    [[nodiscard]] const std::optional<int>& snapshotCount() const { return snapshotCount_; }
    [[nodiscard]] const std::vector<BackgroundApp>& backgroundApps() const { return backgroundApps_; }
    [[nodiscard]] const std::vector<PrivacyClient>& privacy() const { return privacy_; }
    [[nodiscard]] bool resettingBackground() const { return resettingBackground_; }
    // Absent: never read; false: a read runs; true: read.
    [[nodiscard]] const std::optional<bool>& backgroundLoaded() const { return backgroundLoaded_; }
    [[nodiscard]] bool backgroundResetPending() const { return backgroundResetPending_; }
    [[nodiscard]] bool resettingPrivacy() const { return resettingPrivacy_; }
    // The background entries whose location is gone, in list order.
    [[nodiscard]] std::vector<BackgroundApp> orphanedBackground() const;

    // Reads the launch items, then the snapshot count, then the privacy clients, and applies all three at
    // once. Ignored while a read runs.
    void load();
    // Switches one item; the entry changes only when the switch succeeded and the item is still listed.
    // Ignored while a switch of the same item runs.
    void toggle(const LaunchItem& item, bool enabled);
    // Stops and deletes one item; its entry goes when the deletion succeeded. Ignored while the same item
    // is being removed.
    void remove(const LaunchItem& item);
    // Runs one maintenance task and stores its outcome. Ignored while the same task runs.
    void run(const MaintenanceTask& task);
    // Reads the background-item list (the system may ask for a password). Ignored while a read runs.
    void loadBackground();
    // Clears the background-item list. Ignored while a clear runs.
    void resetBackground();
    // Removes `services` of the client (absent: every service it holds). Ignored while a reset of the same
    // client runs.
    void resetPrivacy(const PrivacyClient& client,
                      const std::optional<std::vector<PrivacyService>>& services = std::nullopt);
    // Removes every permission of each client whose application is gone and that can be reset. Ignored
    // while one runs.
    void resetOrphanPrivacy();

  signals:
    void itemsChanged();
    void isLoadingChanged();
    void runningChanged();
    void outcomesChanged(); // on every assignment
    void snapshotCountChanged();
    void backgroundAppsChanged();
    void privacyChanged();
    void resettingBackgroundChanged();
    void backgroundLoadedChanged();
    void backgroundResetPendingChanged();
    void resettingPrivacyChanged();
    void haptic(Haptic kind);

  private:
    void setRunning(std::set<std::string> running);
    void setOutcomes(std::map<std::string, Outcome> outcomes);
    void finishRun(const MaintenanceTask& task, const Outcome& outcome);

    Engines engines_;
    std::vector<LaunchItem> items_;
    bool isLoading_ = false;
    std::set<std::string> running_;
    std::map<std::string, Outcome> outcomes_;
    std::optional<int> snapshotCount_;
    std::vector<BackgroundApp> backgroundApps_;
    std::vector<PrivacyClient> privacy_;
    bool resettingBackground_ = false;
    std::optional<bool> backgroundLoaded_;
    bool backgroundResetPending_ = false;
    bool resettingPrivacy_ = false;

    // Work in flight that a second press, menu entry or shortcut must not start again.
    std::set<std::string> switching_; // property-list paths
    std::set<std::string> removing_;  // property-list paths
    std::set<std::string> resetting_; // privacy client identifiers
};

// The outcome of a maintenance command run as the user, from its exit status and standard output.
[[nodiscard]] PerformanceModel::Outcome commandOutcome(const std::string& taskID, const ShellResult& result);
