/*
 * Keeps the performance pane's lists, flags and outcomes, and leaves the slow engine calls to
 * Worker::run. A typical method marks its work as in flight, copies the engine function and its
 * arguments into the job, and applies the result in a second lambda back on the main thread. The
 * marks are tested before a job starts and cleared when its result arrives, all on one thread, so
 * they need no lock. Results are matched to the current lists by path or identifier, since a list
 * may have been replaced while the job ran.
 */
#include "App/Models/PerformanceModel.h"

#include "App/Models/Observable.h"
#include "App/Models/Worker.h"

#include <algorithm>
#include <memory>
#include <utility>

// Status 0 decides success alone and the output is then not read; any other status shows the
// command's own last words, or "Error" when it printed nothing but line feeds.
PerformanceModel::Outcome commandOutcome(const std::string& taskID, const ShellResult& result) {
    if (result.status == 0) return {true, taskID == "verify" ? "Sin errores" : "Hecho"};
    // The last non-empty piece between line feeds (blanks or a carriage return count as text), found from
    // the end: the output may be many megabytes.
    const std::string& out = result.output;
    // For "a\nb\n\n" the size is 5 and end drops to 3; the line feed before "b" is at 1, so start
    // is 2 and last is "b".
    size_t end = out.size();
    while (end > 0 && out[end - 1] == '\n')
        --end;
    // The test for 0 keeps end - 1 from wrapping round when the output is empty or holds just line
    // feeds.
    const size_t start = end == 0 ? 0 : out.rfind('\n', end - 1) + 1; // npos + 1 is 0
    const std::string last = out.substr(start, end - start);
    return {false, last.empty() ? std::string("Error") : last};
}

PerformanceModel::PerformanceModel(QObject* parent) : PerformanceModel(Engines{}, parent) {}

PerformanceModel::PerformanceModel(Engines engines, QObject* parent)
    : QObject(parent), engines_(std::move(engines)) {}

std::vector<BackgroundApp> PerformanceModel::orphanedBackground() const {
    std::vector<BackgroundApp> out;
    for (const auto& app : backgroundApps_)
        if (app.isOrphan()) out.push_back(app);
    return out;
}

// Takes a whole new set: callers edit a copy of running_, because changing it in place would leave
// the comparison nothing to notice.
void PerformanceModel::setRunning(std::set<std::string> running) {
    Observable::set(this, running_, std::move(running), &PerformanceModel::runningChanged);
}

// Assigns without comparing, so an equal map still emits.
void PerformanceModel::setOutcomes(std::map<std::string, Outcome> outcomes) {
    outcomes_ = std::move(outcomes);
    emit outcomesChanged();
}

void PerformanceModel::load() {
    if (isLoading_) return;
    Observable::set(this, isLoading_, true, &PerformanceModel::isLoadingChanged);
    struct Read {
        std::vector<LaunchItem> items;
        int snapshots = 0;
        std::vector<PrivacyClient> privacy;
    };
    // One after another, as the system is asked in turn; applied together.
    Worker::run(
        this,
        [loadItems = engines_.loadItems, count = engines_.snapshotCount, loadPrivacy = engines_.loadPrivacy] {
            // Works on copies of the engine functions and touches no member of the model, which
            // may change or be destroyed meanwhile.
            Read read;
            read.items = loadItems();
            read.snapshots = count();
            read.privacy = loadPrivacy();
            return read;
        },
        [this](Read read) {
            Observable::set(this, items_, std::move(read.items), &PerformanceModel::itemsChanged);
            // An absent count differs from 0, so the first read emits even when there are no
            // snapshots.
            Observable::set(this, snapshotCount_, std::optional<int>(read.snapshots),
                            &PerformanceModel::snapshotCountChanged);
            Observable::set(this, privacy_, std::move(read.privacy), &PerformanceModel::privacyChanged);
            // Lowered last: whoever hears isLoadingChanged finds all three results in place, and a
            // new load() can start from here.
            Observable::set(this, isLoading_, false, &PerformanceModel::isLoadingChanged);
        });
}

void PerformanceModel::toggle(const LaunchItem& item, bool enabled) {
    // insert reports false in `second` when the path is already there, so one call both tests and
    // sets the mark.
    if (!switching_.insert(item.url).second) return;
    Worker::run(
        this, [set = engines_.setEnabled, item, enabled] { return set(item, enabled); },
        [this, url = item.url, enabled](bool ok) {
            // Cleared before the result is looked at; otherwise a failed switch would block this
            // item for good.
            switching_.erase(url);
            if (!ok) return;
            // Matched by path: the list may have been read again meanwhile.
            auto it = std::find_if(items_.begin(), items_.end(),
                                   [&](const LaunchItem& entry) { return entry.url == url; });
            if (it == items_.end()) return;
            // Both flags must already match to stay silent: an item enabled but not loaded,
            // switched on, is still updated and announced.
            if (it->isEnabled == enabled && it->isLoaded == enabled) return;
            it->isEnabled = enabled;
            it->isLoaded = enabled;
            // The entry is edited in place, so there is no old list to compare and the signal is
            // emitted by hand.
            emit itemsChanged();
        });
}

void PerformanceModel::remove(const LaunchItem& item) {
    if (!removing_.insert(item.url).second) return;
    Worker::run(
        this, [removeItem = engines_.removeItem, item] { return removeItem(item); },
        [this, url = item.url](bool ok) {
            removing_.erase(url);
            if (!ok) return;
            // Edits a copy so that the comparison works; if a reload has already dropped the
            // entry, the lists are equal and nothing is emitted.
            auto list = items_;
            std::erase_if(list, [&](const LaunchItem& entry) { return entry.url == url; });
            Observable::set(this, items_, std::move(list), &PerformanceModel::itemsChanged);
        });
}

void PerformanceModel::run(const MaintenanceTask& task) {
    if (running_.contains(task.id)) return;
    auto running = running_;
    running.insert(task.id);
    setRunning(std::move(running));
    // The old outcome goes as the new run starts, so a stale message does not stand beside a
    // running task. The test avoids an outcomesChanged when there is none to drop.
    if (outcomes_.contains(task.id)) {
        auto outcomes = outcomes_;
        outcomes.erase(task.id);
        setOutcomes(std::move(outcomes));
    }
    Worker::run(
        this,
        [admin = engines_.admin, shell = engines_.shell, task]() -> Outcome {
            // An administrator run gives back just a bool, so its message is one of two fixed
            // words; a run as the user has a status and output for commandOutcome to read.
            if (task.needsAdmin) {
                const bool ok = admin(task.command);
                return {ok, ok ? "Hecho" : "Cancelado"};
            }
            return commandOutcome(task.id, shell("/bin/sh", {"-c", task.command}, taskTimeout));
        },
        [this, task](Outcome outcome) { finishRun(task, outcome); });
}

// Ends a run on the main thread. The task leaves running_ before its outcome is stored, so a
// listener of runningChanged finds neither for a moment; outcomesChanged completes the picture.
void PerformanceModel::finishRun(const MaintenanceTask& task, const Outcome& outcome) {
    auto running = running_;
    running.erase(task.id);
    setRunning(std::move(running));
    auto outcomes = outcomes_;
    outcomes[task.id] = outcome;
    setOutcomes(std::move(outcomes));
    // Only the "snapshots" task re-reads the snapshot count, and its haptic waits for that second
    // job. The haptic follows whatever the outcome was.
    if (task.id != "snapshots") {
        emit haptic(Haptic::commit);
        return;
    }
    Worker::run(this, engines_.snapshotCount, [this](int count) {
        Observable::set(this, snapshotCount_, std::optional<int>(count),
                        &PerformanceModel::snapshotCountChanged);
        emit haptic(Haptic::commit);
    });
}

void PerformanceModel::loadBackground() {
    // Compares an optional with false: absent and true both differ from it, so a first read and a
    // repeated one go on, and just a read in progress returns here.
    if (backgroundLoaded_ == false) return;
    Observable::set(this, backgroundLoaded_, std::optional<bool>(false),
                    &PerformanceModel::backgroundLoadedChanged);
    Worker::run(this, engines_.loadBackground, [this](std::vector<BackgroundApp> apps) {
        // The list is set before the flag turns true, so a listener of backgroundLoadedChanged
        // sees the new entries.
        Observable::set(this, backgroundApps_, std::move(apps), &PerformanceModel::backgroundAppsChanged);
        Observable::set(this, backgroundLoaded_, std::optional<bool>(true),
                        &PerformanceModel::backgroundLoadedChanged);
    });
}

void PerformanceModel::resetBackground() {
    if (resettingBackground_) return;
    Observable::set(this, resettingBackground_, true, &PerformanceModel::resettingBackgroundChanged);
    Worker::run(this, engines_.resetBackground, [this](bool ok) {
        if (ok) {
            // The list is emptied here instead of being read again. backgroundResetPending_ stays
            // true from then on, as no method of this class lowers it.
            Observable::set(this, backgroundApps_, std::vector<BackgroundApp>{},
                            &PerformanceModel::backgroundAppsChanged);
            Observable::set(this, backgroundResetPending_, true,
                            &PerformanceModel::backgroundResetPendingChanged);
        }
        Observable::set(this, resettingBackground_, false, &PerformanceModel::resettingBackgroundChanged);
        if (ok) emit haptic(Haptic::commit);
    });
}

namespace {
std::vector<PrivacyService> servicesOf(const PrivacyClient& client) {
    std::vector<PrivacyService> out;
    for (const auto& grant : client.grants)
        out.push_back(grant.service);
    return out;
}
} // namespace

void PerformanceModel::resetPrivacy(const PrivacyClient& client,
                                    const std::optional<std::vector<PrivacyService>>& services) {
    if (!resetting_.insert(client.client).second) return;
    // Settled before the job starts, so the services asked of the engine are the same ones taken
    // off the entry afterwards. A list that is present but empty is passed on as it is; just an
    // absent one means every grant.
    auto targets = services ? *services : servicesOf(client);
    Worker::run(
        this, [reset = engines_.resetPrivacy, client, targets] { return reset(client, targets); },
        [this, id = client.client, targets](bool ok) {
            resetting_.erase(id);
            if (!ok) return;
            auto list = privacy_;
            auto it = std::find_if(list.begin(), list.end(),
                                   [&](const PrivacyClient& entry) { return entry.client == id; });
            if (it != list.end()) {
                // With grants A and B, resetting A leaves the client listed with B; resetting both
                // leaves it no grants and the next step drops the client.
                std::erase_if(it->grants, [&](const PrivacyClient::Grant& grant) {
                    return std::find(targets.begin(), targets.end(), grant.service) != targets.end();
                });
                if (it->grants.empty()) list.erase(it);
                Observable::set(this, privacy_, std::move(list), &PerformanceModel::privacyChanged);
            }
            emit haptic(Haptic::commit);
        });
}

void PerformanceModel::resetOrphanPrivacy() {
    if (resettingPrivacy_) return;
    std::vector<PrivacyClient> targets;
    for (const auto& client : privacy_)
        if (client.isOrphan() && client.canReset()) targets.push_back(client);
    // Returns before the flag is raised, since without a job nothing would lower it again.
    if (targets.empty()) return;
    Observable::set(this, resettingPrivacy_, true, &PerformanceModel::resettingPrivacyChanged);
    Worker::run(
        this,
        [reset = engines_.resetPrivacy, targets] {
            // Collects the clients whose reset succeeded; one failure does not stop the rest, and
            // a client that failed stays in the list.
            std::set<std::string> done;
            for (const auto& client : targets)
                if (reset(client, servicesOf(client))) done.insert(client.client);
            return done;
        },
        [this](std::set<std::string> done) {
            auto list = privacy_;
            // Filters the list as it is now, not as it was at the start, so clients read in the
            // meantime are kept.
            std::erase_if(list, [&](const PrivacyClient& entry) { return done.contains(entry.client); });
            Observable::set(this, privacy_, std::move(list), &PerformanceModel::privacyChanged);
            Observable::set(this, resettingPrivacy_, false, &PerformanceModel::resettingPrivacyChanged);
            emit haptic(Haptic::commit);
        });
}
