// The one way off the interface thread: a task runs on a thread pool, and what it gives comes
// back on the interface thread, to a window that is still there.
#pragma once

#include <QEventLoop>
#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <type_traits>
#include <utility>

namespace radix::ui {

/// Runs `task` on `pool`; once it has run, `callback` gets its result on `context`'s thread.
/// When `context` is gone by then, the result is dropped: the task must hold nothing of the
/// window, only copies and shared state.
template <typename Task, typename Callback>
void RunThenCallback(QThreadPool* pool, Task task, QObject* context, Callback callback) {
    using Result = std::invoke_result_t<Task>;
    auto* watcher = new QFutureWatcher<Result>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, callback = std::move(callback)]() mutable {
                         if constexpr (std::is_void_v<Result>) {
                             callback();
                         } else {
                             callback(watcher->future().result());
                         }
                         watcher->deleteLater();
                     });
    watcher->setFuture(QtConcurrent::run(pool, std::move(task)));
}

/// The same on the program's shared pool.
template <typename Task, typename Callback>
void RunThenCallback(Task task, QObject* context, Callback callback) {
    RunThenCallback(QThreadPool::globalInstance(), std::move(task), context, std::move(callback));
}

/// Runs `task` on `pool` and gives its result once it has run; meanwhile the interface thread
/// goes on painting and taking events, so the caller must keep its window from being entered
/// again while it waits.
template <typename Task>
std::invoke_result_t<Task> RunAndWaitForFuture(QThreadPool* pool, Task task) {
    using Result = std::invoke_result_t<Task>;
    QFuture<Result> future = QtConcurrent::run(pool, std::move(task));
    QFutureWatcher<Result> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished()) {
        loop.exec();
    }
    if constexpr (!std::is_void_v<Result>) {
        return future.result();
    }
}

}  // namespace radix::ui
