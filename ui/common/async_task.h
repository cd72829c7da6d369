// The one way off the interface thread: a task runs on a thread pool, and what it gives comes
// back on the interface thread, to a window that is still there.
#pragma once

#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QRunnable>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define RADIX_UNDER_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define RADIX_UNDER_THREAD_SANITIZER 1
#endif
#endif
#ifdef RADIX_UNDER_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace radix::ui {

namespace async_task_detail {

// The pool orders a task after its start, and the future its end before the callback; but
// inside Qt, which ThreadSanitizer does not see unless Qt is built with it. These tell it so,
// at the two hand-offs only, so that any other sharing between a task and its window is still
// checked.
inline void HandOver([[maybe_unused]] void* token) {
#ifdef RADIX_UNDER_THREAD_SANITIZER
    __tsan_release(token);
#endif
}
inline void TakeOver([[maybe_unused]] void* token) {
#ifdef RADIX_UNDER_THREAD_SANITIZER
    __tsan_acquire(token);
#endif
}

// What a task gave, or how it failed; written by the task, read once it has finished.
template <typename Result>
struct Outcome {
    std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> value{};
    std::exception_ptr failure;

    Result Take() {
        TakeOver(this);
        if (failure != nullptr) {
            std::rethrow_exception(failure);
        }
        if (!value) {
            // Its pool let it go before it ran (QThreadPool::clear).
            throw std::runtime_error("a task was dropped before it ran");
        }
        if constexpr (!std::is_void_v<Result>) {
            return std::move(*value);
        }
    }
};

template <typename Task>
class PoolTask final : public QRunnable {
public:
    using Result = std::invoke_result_t<Task&>;

    PoolTask(Task task, std::shared_ptr<Outcome<Result>> outcome)
        : task_(std::move(task)), outcome_(std::move(outcome)) {
        promise_.start();
    }
    QFuture<void> Future() { return promise_.future(); }

    void run() override {
        TakeOver(this);
        try {
            if constexpr (std::is_void_v<Result>) {
                task_();
                outcome_->value = true;
            } else {
                outcome_->value.emplace(task_());
            }
        } catch (...) {
            outcome_->failure = std::current_exception();
        }
        HandOver(outcome_.get());
        promise_.finish();
    }

private:
    Task task_;
    std::shared_ptr<Outcome<Result>> outcome_;
    QPromise<void> promise_;
};

}  // namespace async_task_detail

/// A task started on a pool: `finished` ends once it has run; then `Take()` gives its result,
/// or throws what it threw.
template <typename Result>
struct PoolRun {
    QFuture<void> finished;
    std::shared_ptr<async_task_detail::Outcome<Result>> outcome;

    Result Take() const { return outcome->Take(); }
};

/// Starts `task` on `pool` (the program's shared pool when null).
template <typename Task>
PoolRun<std::invoke_result_t<Task&>> StartOnPool(QThreadPool* pool, Task task) {
    using Result = std::invoke_result_t<Task&>;
    auto outcome = std::make_shared<async_task_detail::Outcome<Result>>();
    auto* runnable = new async_task_detail::PoolTask<Task>(std::move(task), outcome);
    PoolRun<Result> run{runnable->Future(), std::move(outcome)};
    async_task_detail::HandOver(runnable);
    (pool != nullptr ? pool : QThreadPool::globalInstance())->start(runnable);
    return run;
}

/// Runs `task` on `pool` (the program's shared pool when null); once it has run, `callback`
/// gets its result on `context`'s thread. When `context` is gone by then, the result is
/// dropped: the task must hold nothing of the window, only copies and shared state. A task
/// that throws has its failure thrown on to the event loop: tasks catch what they expect.
template <typename Task, typename Callback>
void RunThenCallback(QThreadPool* pool, Task task, QObject* context, Callback callback) {
    using Result = std::invoke_result_t<Task&>;
    PoolRun<Result> run = StartOnPool(pool, std::move(task));
    // A child of the context: gone with it, and its connection with it.
    auto* watcher = new QFutureWatcher<void>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, run, callback = std::move(callback)]() mutable {
                         // Before the callback, which may take the context and so the watcher.
                         watcher->deleteLater();
                         // A task its pool dropped unrun ends its future cancelled: nothing to
                         // give.
                         if (run.finished.isCanceled()) {
                             return;
                         }
                         if constexpr (std::is_void_v<Result>) {
                             run.Take();
                             callback();
                         } else {
                             callback(run.Take());
                         }
                     });
    watcher->setFuture(run.finished);
}

/// The same on the program's shared pool.
template <typename Task, typename Callback>
void RunThenCallback(Task task, QObject* context, Callback callback) {
    RunThenCallback(QThreadPool::globalInstance(), std::move(task), context, std::move(callback));
}

/// Waits for `future` until `deadline` at most, while the interface thread goes on painting and
/// taking events, input included; says whether it has finished.
template <typename T>
bool WaitForFuture(const QFuture<T>& future, std::chrono::steady_clock::time_point deadline =
                                                 std::chrono::steady_clock::time_point::max()) {
    using Clock = std::chrono::steady_clock;
    QFutureWatcher<T> watcher;
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    // A timer's interval is an int of milliseconds: a far deadline is reached in steps.
    constexpr std::chrono::milliseconds kLongestStep{24 * 3600 * 1000};
    while (!future.isFinished()) {
        const auto now = Clock::now();
        if (now >= deadline) {
            return false;
        }
        const auto left = deadline - now;
        bound.start(left >= kLongestStep
                        ? kLongestStep
                        : std::max(std::chrono::milliseconds(1),
                                   std::chrono::ceil<std::chrono::milliseconds>(left)));
        loop.exec();
    }
    return true;
}

/// Runs `task` on `pool` and gives its result once it has run; meanwhile the interface thread
/// goes on painting and taking events, so the caller must keep its window from being entered
/// again while it waits.
template <typename Task>
std::invoke_result_t<Task&> RunAndWaitForFuture(QThreadPool* pool, Task task) {
    auto run = StartOnPool(pool, std::move(task));
    WaitForFuture(run.finished);
    return run.Take();
}

}  // namespace radix::ui
