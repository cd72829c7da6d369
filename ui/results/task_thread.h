#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// A thread of a window's own for work that would keep the window from answering: tasks run
// one after another, and the thread is stopped and joined with the window.
namespace radix::ui {

class TaskThread {
public:
    TaskThread();
    /// Tells a task under way to stop (see stopping()), drops those waiting, and joins.
    ~TaskThread();
    TaskThread(const TaskThread&) = delete;
    TaskThread& operator=(const TaskThread&) = delete;

    /// Runs `task` on the thread once the tasks before it have run.
    void Post(std::function<void()> task);
    /// Whether the thread is being stopped: a long task looks now and then and gives up.
    bool stopping() const;

private:
    void Run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace radix::ui
