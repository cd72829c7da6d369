// The one way off the interface thread: a task runs on a thread pool, and what it gives comes
// back on the interface thread, to a window that is still there.
#pragma once

#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <chrono>
#include <type_traits>
#include <utility>

namespace radix::ui {

/// Runs `task` on `pool` (the program's shared pool when null); once it has run, `callback`
/// gets its result on `context`'s thread. When `context` is gone by then, the result is
/// dropped: the task must hold nothing of the window, only copies and shared state.
template <typename Task, typename Callback>
void RunThenCallback(QThreadPool* pool, Task task, QObject* context, Callback callback) {
    using Result = std::invoke_result_t<Task>;
    // A child of the context: gone with it, and its connection with it.
    auto* watcher = new QFutureWatcher<Result>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, callback = std::move(callback)]() mutable {
                         // Before the callback, which may take the context and so the watcher.
                         watcher->deleteLater();
                         if constexpr (std::is_void_v<Result>) {
                             callback();
                         } else {
                             callback(watcher->future().result());
                         }
                     });
    watcher->setFuture(
        QtConcurrent::run(pool != nullptr ? pool : QThreadPool::globalInstance(), std::move(task)));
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
std::invoke_result_t<Task> RunAndWaitForFuture(QThreadPool* pool, Task task) {
    using Result = std::invoke_result_t<Task>;
    QFuture<Result> future =
        QtConcurrent::run(pool != nullptr ? pool : QThreadPool::globalInstance(), std::move(task));
    WaitForFuture(future);
    if constexpr (!std::is_void_v<Result>) {
        return future.result();
    }
}

}  // namespace radix::ui
