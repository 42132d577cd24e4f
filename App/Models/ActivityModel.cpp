/*
 * Publishes the running applications with their CPU and memory figures, and carries out actions on
 * them. A refresh lists the applications, samples them on a worker, reads the system memory on a
 * worker, then joins the results by pid. A loop started once drives the refreshes, and actions
 * other than minimising add one more shortly afterwards. Loop and action refreshes can overlap, so
 * samples pass through a queue governed by sampling_. Actions look the application up again in a
 * new listing, because the published rows may be out of date.
 */
#include "App/Models/ActivityModel.h"

#include "App/Models/Worker.h"
#include "App/Models/Observable.h"
#include "Core/Format.h"

#include <QTimer>
#include <QtGlobal>
#include <algorithm>
#include <utility>

QString ActivityModel::rawValue(Sort sort) {
    switch (sort) {
    case Sort::cpu:
        return QStringLiteral("CPU");
    case Sort::memory:
        return QStringLiteral("Memoria");
    }
    return {};
}

std::optional<ActivityModel::Sort> ActivityModel::sortFromRawValue(const QString& rawValue) {
    for (auto s : allSorts)
        if (ActivityModel::rawValue(s) == rawValue) return s;
    return std::nullopt;
}

ActivityModel::ActivityModel(QObject* parent) : ActivityModel(Engines{}, parent) {}

ActivityModel::ActivityModel(Engines engines, QObject* parent)
    : QObject(parent), engines_(std::move(engines)) {
    // The parameter has been moved from by now, so the calls go through engines_. This total
    // serves until the first refresh replaces it.
    memoryTotal_ = engines_.physicalMemory();
    launchAtLogin_ = engines_.launchAtLogin();
}

void ActivityModel::setSort(Sort sort) {
    Observable::set(this, sort_, sort, &ActivityModel::sortChanged);
}

std::vector<AppUsage> ActivityModel::sorted() const {
    // Sorting works on a copy, so apps_ keeps its listing order. With CPU figures 5, 20, 5 the
    // result is 20, then the two fives as listed.
    std::vector<AppUsage> list = apps_;
    if (sort_ == Sort::cpu)
        std::stable_sort(list.begin(), list.end(),
                         [](const AppUsage& a, const AppUsage& b) { return a.cpu > b.cpu; });
    else
        std::stable_sort(list.begin(), list.end(),
                         [](const AppUsage& a, const AppUsage& b) { return a.memory > b.memory; });
    return list;
}

double ActivityModel::totalCPU() const {
    double total = 0;
    for (const auto& app : apps_)
        total += app.cpu;
    return total;
}

void ActivityModel::start() {
    if (started_) return;
    started_ = true;
    loop();
}

// The next timer is armed only from the completion callback, so the loop never has two refreshes
// of its own in flight. With an interval of 2000 ms, a refresh taking 300 ms is followed by one
// starting about 2300 ms after it began.
void ActivityModel::loop() {
    // The timer belongs to the model: once it is gone, the loop is too.
    refresh([this] { QTimer::singleShot(engines_.refreshIntervalMs, this, [this] { loop(); }); });
}

void ActivityModel::refresh(std::function<void()> done) {
    std::vector<RunningApp> listed = engines_.list();
    // Applications with an empty bundle are not sampled but stay in the listing, so they are
    // published with the default figures of AppUsage.
    std::vector<SampledApp> input;
    input.reserve(listed.size());
    for (const auto& app : listed)
        if (!app.bundle.empty()) input.push_back({app.pid, app.bundle});
    // The listing travels with the callback, so the figures are joined to the same applications
    // that were sampled.
    sampleThen(std::move(input), [this, listed = std::move(listed),
                                  done = std::move(done)](Usages usages) mutable {
        Worker::run(this, engines_.systemMemory,
                    [this, listed = std::move(listed), usages = std::move(usages),
                     done = std::move(done)](ProcessTable::Memory memory) {
                        std::vector<AppUsage> list;
                        list.reserve(listed.size());
                        for (const auto& app : listed) {
                            AppUsage usage;
                            usage.pid = app.pid;
                            // The name falls back to the last part of the bundle URL without its
                            // extension, then to "App".
                            usage.name = !app.name.empty() ? app.name
                                         : app.bundleURL
                                             ? Path::deletingExtension(Path::lastComponent(*app.bundleURL))
                                             : std::string("App");
                            usage.bundleURL = app.bundleURL;
                            if (const auto found = usages.find(app.pid); found != usages.end()) {
                                usage.cpu = found->second.cpu;
                                usage.memory = found->second.memory;
                            }
                            usage.isHidden = app.isHidden;
                            usage.isActive = app.isActive;
                            list.push_back(std::move(usage));
                        }
                        Observable::set(this, apps_, std::move(list), &ActivityModel::appsChanged);
                        Observable::set(this, memoryUsed_, memory.used, &ActivityModel::memoryUsedChanged);
                        Observable::set(this, memoryTotal_, memory.total, &ActivityModel::memoryTotalChanged);
                        // Called after the list and both memory figures are set; bump() passes an
                        // empty function, hence the test.
                        if (done) done();
                    });
    });
}

void ActivityModel::sampleThen(std::vector<SampledApp> input, std::function<void(Usages)> then) {
    // The sampler keeps the previous sample's times: two at once would measure against each other.
    if (sampling_) {
        waitingToSample_.push_back([this, input = std::move(input), then = std::move(then)]() mutable {
            sampleThen(std::move(input), std::move(then));
        });
        return;
    }
    sampling_ = true;
    Worker::run(
        this, [sample = engines_.sample, input = std::move(input)] { return sample(input); },
        [this, then = std::move(then)](Usages usages) {
            // The flag falls before the next request runs; otherwise that request would find it
            // set and queue itself again. next() raises it again before returning, so no new
            // caller slips ahead of the queue. The next sample does not wait for this result to be
            // applied.
            sampling_ = false;
            if (!waitingToSample_.empty()) {
                auto next = std::move(waitingToSample_.front());
                waitingToSample_.pop_front();
                next();
            }
            then(std::move(usages));
        });
}

void ActivityModel::bump() {
    // In addition to the loop, whose rhythm it does not move.
    QTimer::singleShot(engines_.bumpDelayMs, this, [this] { refresh({}); });
}

// Runs the action on the fresh entry with the same pid, at most once. The action's result is
// dropped, so callers add their refresh whether it succeeded or not.
void ActivityModel::act(const AppUsage& app, const std::function<bool(const RunningApp&)>& action) {
    for (const auto& running : engines_.list())
        if (running.pid == app.pid) {
            action(running);
            break;
        }
}

void ActivityModel::activate(const AppUsage& app) {
    act(app, engines_.activate);
    bump();
}

void ActivityModel::hide(const AppUsage& app) {
    act(app, engines_.hide);
    bump();
}

void ActivityModel::unhide(const AppUsage& app) {
    act(app, engines_.unhide);
    bump();
}

void ActivityModel::quit(const AppUsage& app) {
    act(app, engines_.quit);
    bump();
}

void ActivityModel::forceQuit(const AppUsage& app) {
    act(app, engines_.forceQuit);
    bump();
}

void ActivityModel::hideAll() {
    const auto running = engines_.list();
    for (const auto& app : apps_) {
        // One listing serves the whole pass. This program is left out by its pid, and a row whose
        // process has gone from the listing is skipped.
        if (app.pid == engines_.ownPid) continue;
        const auto found =
            std::find_if(running.begin(), running.end(), [&](const auto& r) { return r.pid == app.pid; });
        if (found != running.end()) engines_.hide(*found);
    }
    bump();
}

void ActivityModel::minimize(const AppUsage& app) {
    if (!engines_.ensureAccessibility()) return;
    act(app, engines_.minimize);
}

void ActivityModel::minimizeAll() {
    if (!engines_.ensureAccessibility()) return;
    const auto running = engines_.list();
    for (const auto& app : apps_) {
        if (app.pid == engines_.ownPid) continue;
        const auto found =
            std::find_if(running.begin(), running.end(), [&](const auto& r) { return r.pid == app.pid; });
        if (found != running.end()) engines_.minimize(*found);
    }
}

void ActivityModel::setLaunchAtLogin(bool on) {
    const auto outcome = engines_.setLaunchAtLogin(on);
    // The error text goes in as an argument, so a percent sign in it is not read as a format.
    if (!outcome.ok) qWarning("%s", ("Quon: launch at login " + outcome.error).c_str());
    // The state is read back instead of copied from the argument, so a failed change leaves the
    // value the engine reports.
    Observable::set(this, launchAtLogin_, engines_.launchAtLogin(), &ActivityModel::launchAtLoginChanged);
}

bool ActivityModel::ensureAccessibility() {
    return RunningApps::shared().isConnected();
}
