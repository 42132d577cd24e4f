#pragma once
// The running applications with what each costs, the system memory, the sort and launch at login; refreshed
// for the life of the program. Lives on the main thread.
#include "Core/Activity.h"
#include "Platform/LoginItem.h"
#include "Platform/ProcessTable.h"
#include "Platform/RunningApps.h"

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

class ActivityModel : public QObject {
    Q_OBJECT
  public:
    enum class Sort { cpu, memory };
    static constexpr std::array<Sort, 2> allSorts{Sort::cpu, Sort::memory};
    // "CPU", "Memoria": the label shown, also the sort's identity.
    [[nodiscard]] static QString rawValue(Sort sort);
    [[nodiscard]] static std::optional<Sort> sortFromRawValue(const QString& rawValue);

    // What the model calls outside itself; the defaults are the real ones. `sample` and `systemMemory`
    // run on a worker, never two samples at once; everything else on the main thread.
    struct Engines {
        std::function<std::vector<RunningApp>()> list = [] { return RunningApps::shared().list(); };
        std::function<bool(const RunningApp&)> activate = [](const RunningApp& a) {
            return RunningApps::shared().activate(a);
        };
        std::function<bool(const RunningApp&)> hide = [](const RunningApp& a) {
            return RunningApps::shared().hide(a);
        };
        std::function<bool(const RunningApp&)> unhide = [](const RunningApp& a) {
            return RunningApps::shared().unhide(a);
        };
        std::function<bool(const RunningApp&)> quit = [](const RunningApp& a) {
            return RunningApps::shared().quit(a);
        };
        std::function<bool(const RunningApp&)> forceQuit = [](const RunningApp& a) {
            return RunningApps::shared().forceQuit(a);
        };
        std::function<bool(const RunningApp&)> minimize = [](const RunningApp& a) {
            return RunningApps::shared().minimize(a);
        };
        std::function<bool()> ensureAccessibility = [] { return ActivityModel::ensureAccessibility(); };
        std::function<Usages(const std::vector<SampledApp>&)> sample =
            [sampler = std::make_shared<UsageSampler>()](const std::vector<SampledApp>& apps) {
                return sampler->sample(apps);
            };
        std::function<ProcessTable::Memory()> systemMemory = [] { return UsageSampler::systemMemory(); };
        std::function<int64_t()> physicalMemory = [] { return ProcessTable::physicalMemory(); };
        std::function<bool()> launchAtLogin = [] { return LoginItem::isEnabled(); };
        std::function<LoginItem::Outcome(bool)> setLaunchAtLogin = [](bool on) {
            return on ? LoginItem::registerItem() : LoginItem::unregisterItem();
        };
        int32_t ownPid = int32_t(::getpid());
        int refreshIntervalMs = 2000; // from the end of one refresh to the start of the next
        int bumpDelayMs = 300;        // the quick refresh after an action
    };

    explicit ActivityModel(QObject* parent = nullptr);
    explicit ActivityModel(Engines engines, QObject* parent = nullptr);

    // Running applications in the order the window manager lists them.
    [[nodiscard]] const std::vector<AppUsage>& apps() const { return apps_; }
    [[nodiscard]] Sort sort() const { return sort_; }
    void setSort(Sort sort);
    [[nodiscard]] int64_t memoryUsed() const { return memoryUsed_; }
    [[nodiscard]] int64_t memoryTotal() const { return memoryTotal_; }
    [[nodiscard]] bool launchAtLogin() const { return launchAtLogin_; }

    // apps(), largest first by the sort's figure; equal figures keep their order.
    [[nodiscard]] std::vector<AppUsage> sorted() const;
    [[nodiscard]] double totalCPU() const;

    // The refresh loop: one refresh at once, then each one the interval after the previous one ended.
    // A second call does nothing.
    void start();

    // On one application, found again by its pid (nothing when it is gone); each adds a quick refresh.
    void activate(const AppUsage& app);
    void hide(const AppUsage& app);
    void unhide(const AppUsage& app);
    void quit(const AppUsage& app);
    void forceQuit(const AppUsage& app);
    // Every listed application but this program; one quick refresh.
    void hideAll();
    // Iconifies the application's windows; no refresh follows.
    void minimize(const AppUsage& app);
    // The same for every listed application but this program.
    void minimizeAll();

    // Registers or removes the login item, then reads its state again.
    void setLaunchAtLogin(bool on);

    // Whether windows may be minimised: an X display is open.
    [[nodiscard]] static bool ensureAccessibility();

  signals:
    void appsChanged();
    void sortChanged();
    void memoryUsedChanged();
    void memoryTotalChanged();
    void launchAtLoginChanged();

  private:
    void loop();
    // One refresh; `done` runs on the main thread once it has applied its result.
    void refresh(std::function<void()> done);
    // Runs the sample now, or after the one still running (and those waiting before it).
    void sampleThen(std::vector<SampledApp> input, std::function<void(Usages)> then);
    void bump();
    void act(const AppUsage& app, const std::function<bool(const RunningApp&)>& action);

    Engines engines_;
    std::vector<AppUsage> apps_;
    Sort sort_ = Sort::cpu;
    int64_t memoryUsed_ = 0;
    int64_t memoryTotal_ = 0;
    bool launchAtLogin_ = false;
    bool started_ = false;
    bool sampling_ = false;
    std::deque<std::function<void()>> waitingToSample_;
};
