/*
 * Lists the installed applications, measures their sizes and uninstalls them with their leftovers.
 * load() publishes the list first and measure() then fills in one size after another, while
 * select() searches for the leftovers of the chosen application. uninstall() fixes its targets,
 * asks a running instance to quit, polls through waitForQuit(), deletes on a worker in remove()
 * and updates the lists in finish(). Slow work runs on workers, and the counters generation_ and
 * search_ let outdated sizes and leftovers be dropped when they come back.
 */
#include "App/Models/AppsModel.h"

#include "App/Models/AppState.h"
#include "App/Models/Observable.h"
#include "App/Models/Worker.h"
#include "Platform/ProcessTable.h"
#include "Platform/RunningApps.h"

#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <utility>

QString AppsModel::rawValue(Sort sort) {
    switch (sort) {
    case Sort::name:
        return QStringLiteral("Nombre");
    case Sort::size:
        return QStringLiteral("Tamaño");
    case Sort::lastUsed:
        return QStringLiteral("Último uso");
    }
    return {};
}

std::optional<AppsModel::Sort> AppsModel::sortFromRawValue(const QString& rawValue) {
    for (auto s : allSorts)
        if (AppsModel::rawValue(s) == rawValue) return s;
    return std::nullopt;
}

AppsModel::AppsModel(QObject* parent) : AppsModel(Engines{}, parent) {}

AppsModel::AppsModel(Engines engines, QObject* parent) : QObject(parent), engines_(std::move(engines)) {}

AppState* AppsModel::app() const {
    return app_.data();
}
void AppsModel::setApp(AppState* app) {
    app_ = app;
}

void AppsModel::setApps(std::vector<InstalledApp> apps) {
    Observable::set(this, apps_, std::move(apps), &AppsModel::appsChanged);
}

void AppsModel::setQuery(const QString& query) {
    Observable::set(this, query_, query, &AppsModel::queryChanged);
}

void AppsModel::setSort(Sort sort) {
    Observable::set(this, sort_, sort, &AppsModel::sortChanged);
}

void AppsModel::load() {
    // A filled list is not read again; callers that want a new one empty it first, as reload()
    // does.
    if (!apps_.empty() || isLoading_) return;
    const uint64_t generation = ++generation_;
    Observable::set(this, sizesLoaded_, false, &AppsModel::sizesLoadedChanged);
    Observable::set(this, isLoading_, true, &AppsModel::isLoadingChanged);
    Worker::run(this, engines_.load, [this, generation](std::vector<InstalledApp> list) {
        // The list is copied here because measure() takes its own to walk through. Loading ends
        // before any size is measured, so the rows can be shown early.
        setApps(list);
        Observable::set(this, isLoading_, false, &AppsModel::isLoadingChanged);
        measure(generation, std::move(list), 0);
    });
}

// Handles one application per call and calls itself from the worker's callback, so sizes are
// measured one at a time. With two applications, index 0 and 1 are measured and index 2 marks the
// sizes as loaded.
void AppsModel::measure(uint64_t generation, std::vector<InstalledApp> list, std::size_t index) {
    if (generation != generation_) return; // a newer load took over
    if (index >= list.size()) {
        Observable::set(this, sizesLoaded_, true, &AppsModel::sizesLoadedChanged);
        return;
    }
    // Copied before the callback below moves list away, as the order in which the call's arguments
    // are built is not fixed.
    const std::string url = list[index].url;
    Worker::run(
        this, [measure = engines_.measure, url] { return measure(url); },
        [this, generation, list = std::move(list), index](int64_t bytes) mutable {
            if (generation != generation_) return;
            const std::string& id = list[index].id();
            // Looked up by id, not index: an uninstall may have shortened apps_ since, and the
            // size of a missing entry is dropped.
            for (auto& entry : apps_) {
                if (entry.id() == id) {
                    entry.size = bytes;
                    emit appsChanged();
                    break;
                }
            }
            measure(generation, std::move(list), index + 1);
        });
}

std::vector<InstalledApp> AppsModel::unused() const {
    const auto cutoff = engines_.now() - unusedAfter;
    std::vector<InstalledApp> result;
    for (const auto& entry : apps_) {
        if (entry.url.starts_with("/System")) continue;
        // No recorded use counts as unused; a use exactly at the cutoff does not.
        if (!entry.lastUsed || *entry.lastUsed < cutoff) result.push_back(entry);
    }
    return result;
}

void AppsModel::reload() {
    if (isLoading_) return;
    setApps({});
    load();
}

std::vector<InstalledApp> AppsModel::visible() const {
    std::vector<InstalledApp> rows;
    for (const auto& entry : apps_) {
        // A missing bundle ID is treated as empty, which no non-empty query matches, so the name
        // alone decides.
        if (!query_.isEmpty() && !QString::fromStdString(entry.name).contains(query_, Qt::CaseInsensitive) &&
            !QString::fromStdString(entry.bundleID.value_or(std::string()))
                 .contains(query_, Qt::CaseInsensitive))
            continue;
        rows.push_back(entry);
    }
    switch (sort_) {
    case Sort::name:
        break;
    case Sort::size:
        // An unmeasured size counts as 0 and sorts towards the end.
        std::stable_sort(rows.begin(), rows.end(), [](const InstalledApp& a, const InstalledApp& b) {
            return a.size.value_or(0) > b.size.value_or(0);
        });
        break;
    case Sort::lastUsed:
        std::stable_sort(rows.begin(), rows.end(), [](const InstalledApp& a, const InstalledApp& b) {
            // The earliest time point stands in for no recorded use, so those rows come first,
            // then the longest unused.
            const auto never = std::chrono::system_clock::time_point::min();
            return a.lastUsed.value_or(never) < b.lastUsed.value_or(never);
        });
        break;
    }
    return rows;
}

std::optional<InstalledApp> AppsModel::selected() const {
    if (!selection_) return std::nullopt;
    for (const auto& entry : apps_)
        if (entry.id() == *selection_) return entry;
    return std::nullopt;
}

std::vector<CleanItem> AppsModel::removalItems() const {
    const auto app = selected();
    if (!app) return {};
    std::vector<CleanItem> rows;
    rows.reserve(leftovers_.size() + 1);
    rows.push_back(CleanItem{app->url, app->name, tildePath(app->url), app->size.value_or(0),
                             CleanItem::Remove{app->url}, std::nullopt, std::nullopt});
    rows.insert(rows.end(), leftovers_.begin(), leftovers_.end());
    return rows;
}

int64_t AppsModel::removalSize() const {
    int64_t sum = 0;
    for (const auto& row : removalItems())
        if (!excluded_.contains(row.id)) sum += row.size;
    return sum;
}

void AppsModel::select(const std::optional<std::string>& id) {
    Observable::set(this, selection_, id, &AppsModel::selectionChanged);
    // Ticks and leftovers of the previous selection go at once. removalItems() joins leftovers_ to
    // whichever application is selected, so old rows would count towards the new one.
    Observable::set(this, excluded_, std::set<std::string>{}, &AppsModel::excludedChanged);
    Observable::set(this, leftovers_, std::vector<CleanItem>{}, &AppsModel::leftoversChanged);
    const uint64_t search = ++search_;
    const auto app = selected();
    if (!app) return;
    Observable::set(this, leftoversLoading_, true, &AppsModel::leftoversLoadingChanged);
    Worker::run(
        this, [find = engines_.leftovers, app = *app] { return find(app); },
        [this, search, id = app->id()](std::vector<CleanItem> rows) {
            // A later selection, even of the same application, has its own search.
            if (search != search_ || selection_ != id) return;
            Observable::set(this, leftovers_, std::move(rows), &AppsModel::leftoversChanged);
            Observable::set(this, leftoversLoading_, false, &AppsModel::leftoversLoadingChanged);
        });
}

void AppsModel::toggle(const CleanItem& item) {
    if (!excluded_.erase(item.id)) excluded_.insert(item.id);
    emit excludedChanged();
}

void AppsModel::uninstall() {
    if (isRemoving_) return;
    const auto app = selected();
    if (!app) return;
    Observable::set(this, isRemoving_, true, &AppsModel::isRemovingChanged);
    // What goes is fixed now, from this application's rows as ticked now: a selection made while the
    // application quits changes nothing of it.
    auto job = std::make_shared<Uninstall>();
    job->app = *app;
    for (const auto& row : removalItems())
        if (!excluded_.contains(row.id))
            if (auto url = row.url()) job->targets.push_back({*url, row.size});
    job->running = engines_.runningInstance(*app);
    if (job->running && job->running->terminate) job->running->terminate();
    waitForQuit(std::move(job), 0);
}

// Polls until the instance has ended or quitChecks runs out, then removes in either case. If
// quitChecks were 3, checks 0, 1 and 2 could each wait one interval and check 3 would go ahead.
// Without an instance, or a way to ask whether it has ended, removal starts at once.
void AppsModel::waitForQuit(std::shared_ptr<Uninstall> job, int checks) {
    const bool waiting =
        job->running && job->running->isTerminated && checks < quitChecks && !job->running->isTerminated();
    if (!waiting) {
        remove(std::move(job));
        return;
    }
    QTimer::singleShot(engines_.quitInterval, this, [this, job = std::move(job), checks]() mutable {
        waitForQuit(std::move(job), checks + 1);
    });
}

void AppsModel::remove(std::shared_ptr<Uninstall> job) {
    Worker::run(
        this,
        [job, remove = engines_.remove, exists = engines_.exists] {
            DeletionResult result = remove(job->targets);
            return std::pair{std::move(result), !exists(job->app.url)};
        },
        [this, job](std::pair<DeletionResult, bool> outcome) {
            finish(*job, outcome.first, outcome.second);
        });
}

void AppsModel::finish(const Uninstall& job, const DeletionResult& result, bool gone) {
    const std::string& id = job.app.id();
    if (gone && std::erase_if(apps_, [&](const InstalledApp& entry) { return entry.id() == id; }) > 0)
        emit appsChanged();
    // The selection may have moved during the removal, so it is cleared only if it is still this
    // application. Otherwise just the rows whose ids were deleted leave the current leftovers.
    if (gone && selection_ == id) {
        Observable::set(this, selection_, std::nullopt, &AppsModel::selectionChanged);
        Observable::set(this, leftovers_, std::vector<CleanItem>{}, &AppsModel::leftoversChanged);
    } else {
        const std::set<std::string> deleted(result.deleted.begin(), result.deleted.end());
        if (std::erase_if(leftovers_, [&](const CleanItem& row) { return deleted.contains(row.id); }) > 0)
            emit leftoversChanged();
    }
    Observable::set(this, isRemoving_, false, &AppsModel::isRemovingChanged);
    emit haptic(Haptic::commit);
    if (auto* state = app()) state->report(result.freed, int(result.failed.size()));
}

bool AppsModel::exists(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) return true;
    // lstat() does not follow links, so a dangling link still exists. Errors other than a missing
    // path, such as a denied directory, also count as existing, which keeps the application
    // listed.
    return errno != ENOENT && errno != ENOTDIR;
}

std::optional<AppsModel::RunningInstance> AppsModel::runningInstance(const InstalledApp& app) {
    const std::optional<RunningApp> running = AppCatalog::runningInstance(app);
    if (!running) return std::nullopt;
    const RunningApp target = *running;
    return RunningInstance{[target] { (void)RunningApps::shared().quit(target); },
                           [target] {
                               // A pid can be reused, so a different start time means the old
                               // process has ended: if pid 500 started at 10 and now shows 90, it
                               // is another process. A zombie, state Z, has ended too, though its
                               // entry remains.
                               const auto stat = ProcessTable::stat(target.pid);
                               return !stat || stat->startTime != target.startTime || stat->state == 'Z';
                           }};
}
