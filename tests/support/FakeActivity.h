/*
 * Builds an ActivityModel::Engines whose functions work on one mutex-guarded State instead of the
 * system. A test chooses the apps with set(), hands engines() to the model and reads actions() to
 * see which requests arrived. Recorded actions do not alter the apps: after a "hide", the next
 * refresh still lists the app as before until the test calls set() again.
 */
#pragma once
// Running applications for view tests: the list the activity model finds at its next refresh, set by the
// test as AppUsage records, and what the model asked the platform to do ("hide 10").
#include "App/Models/ActivityModel.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class FakeActivity {
  public:
    // Shared by the test and the engine functions; take the mutex before touching a field
    // directly, as the functions below do.
    struct State {
        std::mutex mutex;
        std::vector<AppUsage> apps;
        std::vector<std::string> actions;
        ProcessTable::Memory memory{6'000'000'000, 16'000'000'000};
        bool loginEnabled = false;
        bool loginRefused = false;
    };

    // Leaves bundleURL and isActive at the defaults of AppUsage; a test that needs them sets them
    // on the result.
    static AppUsage app(int32_t pid, std::string name, double cpu = 0, int64_t memory = 0,
                        bool hidden = false) {
        AppUsage a;
        a.pid = pid;
        a.name = std::move(name);
        a.cpu = cpu;
        a.memory = memory;
        a.isHidden = hidden;
        return a;
    }

    // What the next refresh lists.
    void set(std::vector<AppUsage> apps) {
        std::lock_guard lock(state->mutex);
        state->apps = std::move(apps);
    }
    [[nodiscard]] std::vector<std::string> actions() const {
        std::lock_guard lock(state->mutex);
        return state->actions;
    }
    void clearActions() {
        std::lock_guard lock(state->mutex);
        state->actions.clear();
    }

    // The model's engines over this fake: a refresh every `intervalMs`, a quick one `bumpMs` after an action.
    [[nodiscard]] ActivityModel::Engines engines(int intervalMs = 30, int bumpMs = 10) const {
        ActivityModel::Engines e;
        // The lambdas hold the State, not this object, so they stay valid after the FakeActivity
        // is gone and still see what a later set() stores.
        auto s = state;
        e.list = [s] {
            std::lock_guard lock(s->mutex);
            std::vector<RunningApp> out;
            for (const auto& a : s->apps) {
                RunningApp r;
                r.pid = a.pid;
                r.name = a.name;
                r.bundle = "/Applications/" + a.name + ".app";
                r.bundleURL = a.bundleURL;
                r.isHidden = a.isHidden;
                r.isActive = a.isActive;
                out.push_back(r);
            }
            return out;
        };
        // Ignores the apps asked about and answers for the whole current list, keyed by pid.
        e.sample = [s](const std::vector<SampledApp>&) {
            std::lock_guard lock(s->mutex);
            Usages out;
            for (const auto& a : s->apps)
                out[a.pid] = Usage{a.cpu, a.memory};
            return out;
        };
        // Makes one engine per verb. The verb is kept as a bare pointer, so pass a string literal.
        // The action reports success even for a pid that is not in the list.
        const auto record = [s](const char* verb) {
            return [s, verb](const RunningApp& app) {
                std::lock_guard lock(s->mutex);
                s->actions.push_back(std::string(verb) + " " + std::to_string(app.pid));
                return true;
            };
        };
        e.activate = record("activate");
        e.hide = record("hide");
        e.unhide = record("unhide");
        e.quit = record("quit");
        e.forceQuit = record("forceQuit");
        e.minimize = record("minimize");
        e.ensureAccessibility = [] { return true; };
        e.systemMemory = [s] {
            std::lock_guard lock(s->mutex);
            return s->memory;
        };
        // Taken from the same record as systemMemory, so the two totals agree.
        e.physicalMemory = [s] {
            std::lock_guard lock(s->mutex);
            return s->memory.total;
        };
        e.launchAtLogin = [s] {
            std::lock_guard lock(s->mutex);
            return s->loginEnabled;
        };
        e.setLaunchAtLogin = [s](bool on) {
            std::lock_guard lock(s->mutex);
            // A refusal returns before the assignment, so launchAtLogin goes on reporting the old
            // value.
            if (s->loginRefused) return LoginItem::Outcome{false, "refused"};
            s->loginEnabled = on;
            return LoginItem::Outcome{true, {}};
        };
        e.ownPid = 1;
        e.refreshIntervalMs = intervalMs;
        e.bumpDelayMs = bumpMs;
        return e;
    }

    std::shared_ptr<State> state = std::make_shared<State>();
};
