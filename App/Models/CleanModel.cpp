/*
 * Turns the catalogue's scan functions into per-category item lists, tracks which item ids are
 * marked, and deletes a confirmed batch. Scans and cleans both go through Worker::run: the first
 * function does the slow work on copies, the second brings the result back to the model, in
 * apply() for a scan and in finish() for a clean. The lists and the marks are separate, joined
 * only by item id, so sizes and counts are worked out afresh from both at each call. The clean()
 * overloads that build a batch end in the one that takes it, which holds the one-at-a-time guard.
 */
#include "App/Models/CleanModel.h"

#include "App/Models/Worker.h"
#include "App/Models/AppState.h"
#include "App/Models/Observable.h"

#include <utility>

CleanModel::CleanModel(QObject* parent) : CleanModel(Engines{}, parent) {}

CleanModel::CleanModel(Engines engines, QObject* parent) : QObject(parent), engines_(std::move(engines)) {}

AppState* CleanModel::app() const {
    return app_.data();
}
void CleanModel::setApp(AppState* app) {
    app_ = app;
}

void CleanModel::setPath(std::vector<std::string> path) {
    Observable::set(this, path_, std::move(path), &CleanModel::pathChanged);
}

// Null means no result has been applied for this category yet, while a scanned category that found
// nothing gives an empty list. The pointer leads into items_, so use it before the lists are
// changed.
const std::vector<CleanItem>* CleanModel::list(const std::string& categoryId) const {
    auto found = items_.find(categoryId);
    return found == items_.end() ? nullptr : &found->second;
}

std::vector<CleanItem> CleanModel::items(const CleanCategory& category) const {
    const auto* l = list(category.id);
    return l ? *l : std::vector<CleanItem>{};
}

int64_t CleanModel::size(const CleanCategory& category) const {
    int64_t sum = 0;
    if (const auto* l = list(category.id))
        for (const auto& item : *l)
            sum += item.size;
    return sum;
}

int64_t CleanModel::selectedSize(const CleanCategory& category) const {
    int64_t sum = 0;
    if (const auto* l = list(category.id))
        for (const auto& item : *l)
            if (selected_.contains(item.id)) sum += item.size;
    return sum;
}

// With three items, two of them marked gives some and three gives all. The zero test comes before
// the comparison with the list's size, so a scanned but empty category is none, although 0 equals
// 0.
CleanModel::CategoryState CleanModel::stateOf(const CleanCategory& category) const {
    const auto* l = list(category.id);
    if (!l) return CategoryState::none;
    std::size_t count = 0;
    for (const auto& item : *l)
        if (selected_.contains(item.id)) ++count;
    if (count == 0) return CategoryState::none;
    return count == l->size() ? CategoryState::all : CategoryState::some;
}

// Walks the lists rather than selected_, so a marked id that is in no current list adds nothing.
int64_t CleanModel::totalSelected() const {
    int64_t sum = 0;
    for (const auto& category : engines_.categories)
        sum += selectedSize(category);
    return sum;
}

int64_t CleanModel::totalFound() const {
    int64_t sum = 0;
    for (const auto& category : engines_.categories)
        sum += size(category);
    return sum;
}

int CleanModel::selectedCount() const {
    int count = 0;
    for (const auto& category : engines_.categories)
        if (const auto* l = list(category.id))
            for (const auto& item : *l)
                if (selected_.contains(item.id)) ++count;
    return count;
}

void CleanModel::scan() {
    Observable::set(this, hasScanned_, true, &CleanModel::hasScannedChanged);
    // Every result carries the number of its scan. If a second scan raises generation_ from 1 to
    // 2, a late result holding 1 is dropped whole: it leaves loading_ alone too, so the category
    // shows as loading until the newer result lands.
    const uint64_t generation = ++generation_;
    for (const auto& category : engines_.categories) {
        loading_.insert(category.id);
        emit loadingChanged();
        Worker::run(
            this, [scan = category.scan] { return scan ? scan() : std::vector<CleanItem>{}; },
            [this, category, generation](std::vector<CleanItem> list) {
                if (generation == generation_) apply(category, std::move(list));
            });
    }
}

// Marks are only added here, so a rescan of a category selected by default marks all its items
// again, including those unmarked by hand. The ids are read before the list is moved away, and the
// signals come after all three members are updated.
void CleanModel::apply(const CleanCategory& category, std::vector<CleanItem> list) {
    if (category.selectedByDefault)
        for (const auto& item : list)
            selected_.insert(item.id);
    items_[category.id] = std::move(list);
    loading_.erase(category.id);
    emit itemsChanged();
    if (category.selectedByDefault) emit selectedChanged();
    emit loadingChanged();
}

void CleanModel::toggle(const CleanCategory& category) {
    emit haptic(Haptic::tap);
    // The state is read once before the loop, since the loop changes the marks it is computed
    // from. A partly marked category therefore becomes fully marked.
    const bool all = stateOf(category) == CategoryState::all;
    if (const auto* l = list(category.id)) {
        for (const auto& item : *l) {
            if (all)
                selected_.erase(item.id);
            else
                selected_.insert(item.id);
        }
    }
    emit selectedChanged();
}

void CleanModel::toggle(const CleanItem& item) {
    // erase() returns 0 when the id was not marked, and only then is it inserted.
    if (!selected_.erase(item.id)) selected_.insert(item.id);
    emit selectedChanged();
}

void CleanModel::clean() {
    std::vector<CleanItem> batch;
    for (const auto& category : engines_.categories)
        if (const auto* l = list(category.id))
            for (const auto& item : *l)
                if (selected_.contains(item.id)) batch.push_back(item);
    clean(batch);
}

void CleanModel::clean(const std::vector<CleanCategory>& categories) {
    std::vector<CleanItem> batch;
    for (const auto& category : categories)
        if (const auto* l = list(category.id)) batch.insert(batch.end(), l->begin(), l->end());
    if (!batch.empty()) {
        for (const auto& item : batch)
            selected_.insert(item.id);
        emit selectedChanged();
    }
    clean(batch);
}

void CleanModel::clean(const std::vector<CleanItem>& batch) {
    // One clean at a time, whoever asks (a button, the home pane, a menu).
    if (batch.empty() || isCleaning_) return;
    Observable::set(this, isCleaning_, true, &CleanModel::isCleaningChanged);
    // Only items with a url become deletion entries. The whole batch still goes to runCommands,
    // and finish() judges the items without a url by the commands' outcome.
    std::vector<DeletionEntry> entries;
    for (const auto& item : batch)
        if (auto url = item.url()) entries.push_back({*url, item.size});
    Worker::run(
        this,
        [entries = std::move(entries), batch, remove = engines_.remove, runCommands = engines_.runCommands] {
            // Files first, then the commands one after another.
            auto deletion = remove(entries);
            auto commands = runCommands(batch);
            return std::pair{std::move(deletion), std::move(commands)};
        },
        [this, batch](std::pair<DeletionResult, CleanCatalog::CommandOutcome> outcome) {
            finish(batch, outcome.first, outcome.second);
        });
}

void CleanModel::finish(const std::vector<CleanItem>& batch, const DeletionResult& deletion,
                        const CleanCatalog::CommandOutcome& commands) {
    const std::set<std::string> deleted(deletion.deleted.begin(), deletion.deleted.end());
    const std::set<std::string> failedNames(commands.failed.begin(), commands.failed.end());
    std::set<std::string> batchIds;
    for (const auto& item : batch)
        batchIds.insert(item.id);

    // A file item goes when its path was deleted, whichever list holds it. An item without a url
    // goes only if it was in this batch and its name is not among the failed commands; the batch
    // test keeps commands that were not asked for in their lists.
    auto went = [&](const CleanItem& item) {
        if (auto url = item.url()) return deleted.contains(*url);
        return batchIds.contains(item.id) && !failedNames.contains(item.name);
    };
    for (auto& [id, list] : items_)
        std::erase_if(list, went);
    // Failed items are unmarked as well: they stay listed but must be marked again for another
    // try.
    for (const auto& id : batchIds)
        selected_.erase(id);
    emit itemsChanged();
    emit selectedChanged();
    Observable::set(this, isCleaning_, false, &CleanModel::isCleaningChanged);
    emit haptic(Haptic::commit);
    // Files and commands are reported as one: two failed deletions and one failed command give a
    // count of 3. Without a root state the report is skipped.
    if (auto* state = app())
        state->report(deletion.freed + commands.freed,
                      int(deletion.failed.size()) + int(commands.failed.size()));
}
