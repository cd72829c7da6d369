// The window's thread for long work, with its queue of tasks.
#include "ui/results/task_thread.h"

namespace radix::ui {

// The thread may enter Run at once, so `thread_` must stay the last member: the mutex, queue and
// flag are then ready.
TaskThread::TaskThread() : thread_([this] { Run(); }) {}

TaskThread::~TaskThread() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex though atomic: between Run's check and its sleep, the wake-up would
        // be lost and join() would hang.
        stop_ = true;
        tasks_.clear();
    }
    wake_.notify_all();
    thread_.join();
}

void TaskThread::Post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

bool TaskThread::stopping() const {
    return stop_.load(std::memory_order_relaxed);
}

void TaskThread::Run() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
            if (stop_) {
                return;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // Runs unlocked, so Post never waits for a task to finish.
        task();
    }
}

}  // namespace radix::ui
