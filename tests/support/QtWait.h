#pragma once
// Waiting in Qt tests: run the event loop until a condition holds, and gates that hold a fake engine's
// worker until the test lets it go.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// Runs the event loop until `condition` holds or `timeoutMs` passes; returns whether it held.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);
// Runs the event loop for `ms` milliseconds.
void spin(int ms);

// A one-way gate: workers wait() until the test calls open(). wait() gives up after `timeoutMs` (so a
// broken test fails instead of hanging) and returns whether the gate was opened.
class Gate {
  public:
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool wait(int timeoutMs = 10000) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return open_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};
