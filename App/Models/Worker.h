#pragma once
// Runs blocking engine work on a worker thread and applies its result on the main thread.
// The result reaches `apply` only while `context` still exists: a model destroyed meanwhile gets nothing.
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace Worker {

// The workers: enough threads for the 18 cleanup scans at once (some wait on a tool for many seconds),
// beside the other models' work.
inline constexpr int minimumThreads = 32;

[[nodiscard]] QThreadPool* pool();

namespace detail {
// A QObject on the main thread that lives until the process ends, so that a worker may always post to it.
[[nodiscard]] QObject* mainThreadReceiver();
void post(std::function<void()> job); // queued to mainThreadReceiver()
} // namespace detail

// `work` runs on the pool; then, on the main thread, `apply(result)` (or `apply()` for void work) when
// `context` is still alive. Call from the main thread.
template <class Work, class Apply> void run(QObject* context, Work work, Apply apply) {
    QPointer<QObject> guard(context);
    (void)detail::mainThreadReceiver(); // made here, on the main thread, before any worker needs it
    pool()->start([work = std::move(work), apply = std::move(apply), guard]() mutable {
        using Result = std::invoke_result_t<Work&>;
        if constexpr (std::is_void_v<Result>) {
            work();
            detail::post([apply = std::move(apply), guard]() mutable {
                if (guard) apply();
            });
        } else {
            auto result = std::make_shared<Result>(work());
            detail::post([apply = std::move(apply), guard, result]() mutable {
                if (guard) apply(std::move(*result));
            });
        }
    });
}

} // namespace Worker
