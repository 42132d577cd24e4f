/*
 * Builds sample records and a PerformanceModel::Engines that answers from a FakeSystem. An engine
 * call first goes through enter(), which records it and may block on a gate, and then takes the
 * mutex to read its answer. A test can therefore hold() an engine, start the model's work, check
 * the state in between, change the answer and release() it. The mutex guards answers, gates and
 * calls alike.
 */
#pragma once
// A fake system behind the performance model: answers chosen by the test, every call recorded, and gates
// that hold a call on its worker until the test opens them.
#include "App/Models/PerformanceModel.h"
#include "support/QtWait.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Name and program are derived from the label: "agent" gets the program "/usr/bin/agent".
inline LaunchItem launchItem(const std::string& url, const std::string& label, bool enabled = true,
                             bool loaded = true, LaunchItem::Scope scope = LaunchItem::Scope::user) {
    LaunchItem item;
    item.url = url;
    item.label = label;
    item.name = label;
    item.program = "/usr/bin/" + label;
    item.scope = scope;
    item.isEnabled = enabled;
    item.isLoaded = loaded;
    return item;
}

inline PrivacyClient privacyClient(const std::string& client,
                                   std::vector<std::pair<std::string, bool>> grants,
                                   std::optional<std::string> appURL = std::nullopt) {
    PrivacyClient c;
    c.client = client;
    // A client that starts with a slash counts as a path, any other as an identifier; the empty
    // check keeps client[0] in range.
    c.isPath = !client.empty() && client[0] == '/';
    c.appURL = std::move(appURL);
    for (auto& [key, allowed] : grants)
        c.grants.push_back({PrivacyService::named(key), allowed});
    return c;
}

inline BackgroundApp backgroundApp(const std::string& id, const std::string& name, const std::string& url,
                                   bool allowed = true) {
    BackgroundApp a;
    a.id = id;
    a.name = name;
    a.url = url;
    a.isAllowed = allowed;
    return a;
}

// Must be owned by a shared_ptr, since engines() needs one to keep it alive.
struct FakeSystem {
    std::mutex mutex;
    // Answers.
    std::vector<LaunchItem> items;
    int snapshots = 0;
    std::vector<PrivacyClient> privacy;
    std::vector<BackgroundApp> background;
    // What the switching, removing, admin and background reset engines report. They only report
    // it: a successful removal leaves items as it was, so the test edits the list itself.
    bool switchOK = true, removeOK = true, adminOK = true, backgroundResetOK = true;
    ShellResult shellResult{0, ""};
    std::map<std::string, bool> privacyResetOK; // by client; true when not named
    // Gates, by engine name ("loadItems", "admin", "shell", ...); a call waits on its gate when one is set.
    std::map<std::string, std::shared_ptr<Gate>> gates;
    // Calls, in order, as "name" or "name:detail".
    std::vector<std::string> calls;

    // Call this before the model makes the call; a call already past enter() is not stopped. Each
    // hold puts a new gate in place, so release the old one first or its waiters stay blocked.
    void hold(const std::string& engine) {
        std::lock_guard lock(mutex);
        gates[engine] = std::make_shared<Gate>();
    }
    void release(const std::string& engine) {
        std::shared_ptr<Gate> gate;
        {
            std::lock_guard lock(mutex);
            // An engine that was never held yields a null gate here, which the check below skips.
            gate = gates[engine];
        }
        if (gate) gate->open();
    }
    [[nodiscard]] std::vector<std::string> callList() {
        std::lock_guard lock(mutex);
        return calls;
    }
    // Matches by prefix, so "shell" counts calls with any detail, while "load" counts loadItems,
    // loadBackground and loadPrivacy together.
    [[nodiscard]] size_t count(const std::string& prefix) {
        std::lock_guard lock(mutex);
        size_t n = 0;
        for (const auto& c : calls)
            if (c.rfind(prefix, 0) == 0) ++n;
        return n;
    }
    // Records the call, then waits on the engine's gate.
    void enter(const std::string& engine, const std::string& detail = {}) {
        std::shared_ptr<Gate> gate;
        {
            std::lock_guard lock(mutex);
            calls.push_back(detail.empty() ? engine : engine + ":" + detail);
            if (auto it = gates.find(engine); it != gates.end()) gate = it->second;
        }
        // Waits with the mutex free. Holding it here would deadlock, because release() needs it to
        // find the gate.
        if (gate) gate->wait();
    }

    // The lambdas capture the shared pointer rather than this, so the fake lives as long as the
    // engines. Pass the pointer that owns this very object.
    PerformanceModel::Engines engines(const std::shared_ptr<FakeSystem>& self) {
        PerformanceModel::Engines e;
        e.loadItems = [self] {
            self->enter("loadItems");
            // Locked only after enter() returns: enter() takes the same non-recursive mutex, and
            // the answer is then the one set by the time the gate opens.
            std::lock_guard lock(self->mutex);
            return self->items;
        };
        e.setEnabled = [self](const LaunchItem& item, bool on) {
            self->enter("setEnabled", item.label + (on ? "=on" : "=off"));
            std::lock_guard lock(self->mutex);
            return self->switchOK;
        };
        e.removeItem = [self](const LaunchItem& item) {
            self->enter("removeItem", item.label);
            std::lock_guard lock(self->mutex);
            return self->removeOK;
        };
        e.admin = [self](const std::string& text) {
            self->enter("admin", text);
            std::lock_guard lock(self->mutex);
            return self->adminOK;
        };
        e.shell = [self](const std::string& path, const std::vector<std::string>& args, double timeout) {
            std::string detail = path;
            for (const auto& a : args)
                detail += " " + a;
            // The timeout is cut to whole seconds: path "/bin/x" with arguments "a" and "b" and a
            // timeout of 30.5 is recorded as "shell:/bin/x a b @30".
            self->enter("shell", detail + " @" + std::to_string(int(timeout)));
            std::lock_guard lock(self->mutex);
            return self->shellResult;
        };
        e.snapshotCount = [self] {
            self->enter("snapshotCount");
            std::lock_guard lock(self->mutex);
            return self->snapshots;
        };
        e.loadBackground = [self] {
            self->enter("loadBackground");
            std::lock_guard lock(self->mutex);
            return self->background;
        };
        e.resetBackground = [self] {
            self->enter("resetBackground");
            std::lock_guard lock(self->mutex);
            return self->backgroundResetOK;
        };
        e.loadPrivacy = [self] {
            self->enter("loadPrivacy");
            std::lock_guard lock(self->mutex);
            return self->privacy;
        };
        e.resetPrivacy = [self](const PrivacyClient& client, const std::vector<PrivacyService>& services) {
            // Recorded as the client followed by the service keys, separated by spaces and in the
            // order given.
            std::string detail = client.client;
            for (const auto& s : services)
                detail += " " + s.key;
            self->enter("resetPrivacy", detail);
            std::lock_guard lock(self->mutex);
            auto it = self->privacyResetOK.find(client.client);
            return it == self->privacyResetOK.end() || it->second;
        };
        return e;
    }
};
