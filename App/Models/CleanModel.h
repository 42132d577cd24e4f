#pragma once
// The cleaning state: each category's last scan result, the categories still scanning, the items marked
// for cleaning, the clean pane's navigation, and the clean in progress. Lives on the main thread.
#include "App/Models/Haptic.h"
#include "Core/Cleanup.h"
#include "Core/Deleter.h"

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class AppState;

class CleanModel : public QObject {
    Q_OBJECT
  public:
    enum class CategoryState { none, some, all };

    // The engines a clean calls; the defaults are the real ones.
    struct Engines {
        std::vector<CleanCategory> categories = CleanCatalog::all();
        std::function<DeletionResult(const std::vector<DeletionEntry>&)> remove =
            [](const std::vector<DeletionEntry>& entries) { return Deleter::remove(entries, true); };
        std::function<CleanCatalog::CommandOutcome(const std::vector<CleanItem>&)> runCommands =
            [](const std::vector<CleanItem>& items) { return CleanCatalog::runCommands(items, 600); };
    };

    explicit CleanModel(QObject* parent = nullptr);
    explicit CleanModel(Engines engines, QObject* parent = nullptr);

    // Non-owning back-reference to the root state; a clean reports through it.
    [[nodiscard]] AppState* app() const;
    void setApp(AppState* app);

    // The catalogue this model walks, in its order.
    [[nodiscard]] const std::vector<CleanCategory>& categories() const { return engines_.categories; }

    [[nodiscard]] const std::map<std::string, std::vector<CleanItem>>& items() const { return items_; }
    [[nodiscard]] const std::set<std::string>& loading() const { return loading_; }
    [[nodiscard]] const std::set<std::string>& selected() const { return selected_; }
    [[nodiscard]] const std::vector<std::string>& path() const { return path_; }
    void setPath(std::vector<std::string> path);
    [[nodiscard]] bool hasScanned() const { return hasScanned_; }
    [[nodiscard]] bool isCleaning() const { return isCleaning_; }

    // The category's list; empty when it has not been scanned.
    [[nodiscard]] std::vector<CleanItem> items(const CleanCategory& category) const;
    [[nodiscard]] int64_t size(const CleanCategory& category) const;
    [[nodiscard]] int64_t selectedSize(const CleanCategory& category) const;
    [[nodiscard]] CategoryState stateOf(const CleanCategory& category) const;
    [[nodiscard]] int64_t totalSelected() const;
    [[nodiscard]] int64_t totalFound() const;
    [[nodiscard]] int selectedCount() const;
    [[nodiscard]] bool isScanning() const { return !loading_.empty(); }

    // Scans every category at once; each result is applied as it arrives, unless a newer scan has started
    // since (its result wins, whenever the older one comes back). Returns at once.
    void scan();
    // All of the category's items selected, or all unselected when all were.
    void toggle(const CleanCategory& category);
    void toggle(const CleanItem& item);
    // Cleans every selected item of every category.
    void clean();
    // Selects every item of these categories, then cleans exactly those items.
    void clean(const std::vector<CleanCategory>& categories);
    // Deletes the batch's files, runs its commands, drops what went, unselects the batch, reports.
    // Exactly these items: callers pass the batch the user confirmed. Refused while a clean runs.
    void clean(const std::vector<CleanItem>& batch);

  signals:
    void itemsChanged();
    void loadingChanged();
    void selectedChanged();
    void pathChanged();
    void hasScannedChanged();
    void isCleaningChanged();
    void haptic(Haptic kind);

  private:
    void apply(const CleanCategory& category, std::vector<CleanItem> list);
    void finish(const std::vector<CleanItem>& batch, const DeletionResult& deletion,
                const CleanCatalog::CommandOutcome& commands);
    [[nodiscard]] const std::vector<CleanItem>* list(const std::string& categoryId) const;

    Engines engines_;
    QPointer<AppState> app_;
    std::map<std::string, std::vector<CleanItem>> items_;
    std::set<std::string> loading_;
    std::set<std::string> selected_;
    std::vector<std::string> path_;
    bool hasScanned_ = false;
    bool isCleaning_ = false;
    uint64_t generation_ = 0; // of the newest scan; an older scan's results are dropped
};
