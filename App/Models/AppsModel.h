#pragma once
// The installed applications: the catalogue, each bundle's measured size, the search text and the sort.
// Lives on the main thread.
#include "App/Models/Haptic.h"
#include "Core/Apps.h"
#include "Core/Deleter.h"
#include "Core/Format.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class AppState;

class AppsModel : public QObject {
    Q_OBJECT
  public:
    enum class Sort { name, size, lastUsed };
    static constexpr std::array<Sort, 3> allSorts{Sort::name, Sort::size, Sort::lastUsed};
    // "Nombre", "Tamaño", "Último uso": the menu text, also the sort's identity.
    [[nodiscard]] static QString rawValue(Sort sort);
    [[nodiscard]] static std::optional<Sort> sortFromRawValue(const QString& rawValue);

    // An application last used earlier than this before now counts as unused.
    static constexpr std::chrono::seconds unusedAfter{7'776'000};

    // Uninstalling asks a running application to quit, then checks this often whether it has.
    static constexpr int quitChecks = 30;

    // A running instance of an application: the polite request to quit, and whether it has ended.
    struct RunningInstance {
        std::function<void()> terminate;
        std::function<bool()> isTerminated;
    };
    // The real one: the running application of the bundle; quitting asks its windows to close, and it has
    // ended once its pid no longer names that same live process.
    [[nodiscard]] static std::optional<RunningInstance> runningInstance(const InstalledApp& app);

    // What the model calls; the defaults are the real ones.
    struct Engines {
        std::function<std::vector<InstalledApp>()> load = [] { return AppCatalog::load(); };
        std::function<int64_t(const std::string&)> measure = [](const std::string& path) {
            return allocatedSize(path);
        };
        std::function<std::chrono::system_clock::time_point()> now = [] {
            return std::chrono::system_clock::now();
        };
        std::function<std::vector<CleanItem>(const InstalledApp&)> leftovers = [](const InstalledApp& app) {
            return AppCatalog::leftovers(app);
        };
        // Called on the main thread. Finds none until the running-applications catalogue is wired in.
        std::function<std::optional<RunningInstance>(const InstalledApp&)> runningInstance =
            [](const InstalledApp& app) { return AppsModel::runningInstance(app); };
        std::function<DeletionResult(const std::vector<DeletionEntry>&)> remove =
            [](const std::vector<DeletionEntry>& entries) { return Deleter::remove(entries, true); };
        // Whether anything is still at a path: only "no such file" counts as gone.
        std::function<bool(const std::string&)> exists = [](const std::string& path) {
            return AppsModel::exists(path);
        };
        std::chrono::milliseconds quitInterval{100};
    };

    explicit AppsModel(QObject* parent = nullptr);
    explicit AppsModel(Engines engines, QObject* parent = nullptr);

    // Non-owning back-reference to the root state; uninstalls report through it.
    [[nodiscard]] AppState* app() const;
    void setApp(AppState* app);

    [[nodiscard]] const std::vector<InstalledApp>& apps() const { return apps_; }
    void setApps(std::vector<InstalledApp> apps);
    [[nodiscard]] bool isLoading() const { return isLoading_; }
    [[nodiscard]] const QString& query() const { return query_; }
    void setQuery(const QString& query);
    [[nodiscard]] Sort sort() const { return sort_; }
    void setSort(Sort sort);
    [[nodiscard]] bool sizesLoaded() const { return sizesLoaded_; }
    [[nodiscard]] const std::optional<std::string>& selection() const { return selection_; }
    [[nodiscard]] const std::vector<CleanItem>& leftovers() const { return leftovers_; }
    [[nodiscard]] bool leftoversLoading() const { return leftoversLoading_; }
    [[nodiscard]] const std::set<std::string>& excluded() const { return excluded_; }
    [[nodiscard]] bool isRemoving() const { return isRemoving_; }

    // Reads the catalogue, publishes it, then measures the bundles one after another. Does nothing while
    // the list is not empty or a load runs. Returns at once.
    void load();
    // Unless a load runs: empties the list and loads it again.
    void reload();
    // Selects the application with this bundle path (none clears the selection), forgets the unticked rows
    // and the leftovers, and searches the leftovers of the selected application. Returns at once.
    void select(const std::optional<std::string>& id);
    // Ticks or unticks one removal row.
    void toggle(const CleanItem& item);
    // Asks the selected application to quit and waits for it a little, then deletes the rows ticked for it
    // when this was called, reports and announces the change. Does nothing while an uninstall runs.
    void uninstall();

    // The list rows: the query's matches (name or identifier, case ignored) in the sort's order.
    [[nodiscard]] std::vector<InstalledApp> visible() const;
    [[nodiscard]] std::optional<InstalledApp> selected() const;
    // The bundle of the selected application, then its leftovers; empty without a selection.
    [[nodiscard]] std::vector<CleanItem> removalItems() const;
    // Bytes of the ticked removal rows.
    [[nodiscard]] int64_t removalSize() const;
    // Applications outside "/System" last used more than 90 days before now, or never, in list order.
    [[nodiscard]] std::vector<InstalledApp> unused() const;

    // Something is at `path` (a dangling link included); false only when the system says nothing is there.
    [[nodiscard]] static bool exists(const std::string& path);

  signals:
    void appsChanged();
    void isLoadingChanged();
    void queryChanged();
    void sortChanged();
    void sizesLoadedChanged();
    void selectionChanged();
    void leftoversChanged();
    void leftoversLoadingChanged();
    void excludedChanged();
    void isRemovingChanged();
    void haptic(Haptic kind);

  private:
    struct Uninstall {
        InstalledApp app;
        std::vector<DeletionEntry> targets;
        std::optional<RunningInstance> running;
    };
    void measure(uint64_t generation, std::vector<InstalledApp> list, std::size_t index);
    void waitForQuit(std::shared_ptr<Uninstall> job, int checks);
    void remove(std::shared_ptr<Uninstall> job);
    void finish(const Uninstall& job, const DeletionResult& result, bool gone);

    Engines engines_;
    QPointer<AppState> app_;
    std::vector<InstalledApp> apps_;
    bool isLoading_ = false;
    QString query_;
    Sort sort_ = Sort::size;
    bool sizesLoaded_ = false;
    uint64_t generation_ = 0; // a newer load's results replace an older one's
    std::optional<std::string> selection_;
    std::vector<CleanItem> leftovers_;
    bool leftoversLoading_ = false;
    std::set<std::string> excluded_;
    bool isRemoving_ = false;
    uint64_t search_ = 0; // only the latest leftover search is applied
};
