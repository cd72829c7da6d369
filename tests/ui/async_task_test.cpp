// The way off the interface thread: results come back on it, to a window still there, and the
// window goes on taking events while it waits.
#include "ui/common/async_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace radix::ui {
namespace {

using namespace std::chrono_literals;

// Holds a task until the test lets it go; a task never waits longer than a few seconds, so
// that a fault shows as a failure, not as a test that hangs.
class Latch {
public:
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }
    bool Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        return opened_.wait_for(lock, 5s, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

class AsyncTaskTest : public ::testing::Test {
protected:
    ~AsyncTaskTest() override { pool.waitForDone(); }
    QThreadPool pool;
};

TEST_F(AsyncTaskTest, ResultComesBackOnTheInterfaceThreadFromAnother) {
    QObject window;
    std::atomic<QThread*> ranOn{nullptr};
    QThread* calledOn = nullptr;
    int got = 0;
    RunThenCallback(
        &pool,
        [&ranOn] {
            ranOn = QThread::currentThread();
            return 42;
        },
        &window,
        [&](int value) {
            calledOn = QThread::currentThread();
            got = value;
        });
    ASSERT_TRUE(QTest::qWaitFor([&] { return got != 0; }, 5000));
    EXPECT_EQ(got, 42);
    EXPECT_EQ(calledOn, QCoreApplication::instance()->thread());
    EXPECT_NE(ranOn.load(), calledOn);
    // Its watcher goes once it has told.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.children().isEmpty());
}

TEST_F(AsyncTaskTest, WindowGoneFirstNeverGetsTheResult) {
    auto latch = std::make_shared<Latch>();
    auto* window = new QObject;
    bool called = false;
    // The task holds only its own copies; the window is gone before it ends.
    RunThenCallback(
        &pool, [latch] { return latch->Wait(); }, window, [&called](bool) { called = true; });
    delete window;
    latch->Open();
    pool.waitForDone();
    QTest::qWait(50);
    EXPECT_FALSE(called);
}

// A window's pool drops what has not started when the window goes (QThreadPool::clear): the
// dropped task's callback does not run, and one who waits for it is told.
TEST_F(AsyncTaskTest, TaskDroppedBeforeItRanGivesNothing) {
    pool.setMaxThreadCount(1);
    auto latch = std::make_shared<Latch>();
    QObject window;
    bool called = false;
    RunThenCallback(
        &pool, [latch] { return latch->Wait(); }, &window, [](bool) {});
    RunThenCallback(
        &pool, [] { return 7; }, &window, [&called](int) { called = true; });
    PoolRun<int> waited = StartOnPool(&pool, [] { return 8; });
    pool.clear();
    latch->Open();
    pool.waitForDone();
    EXPECT_TRUE(WaitForFuture(waited.finished));
    EXPECT_THROW(waited.Take(), std::runtime_error);
    QTest::qWait(50);
    EXPECT_FALSE(called);
}

TEST_F(AsyncTaskTest, CallbackMayTakeItsWindowAway) {
    QPointer<QObject> window = new QObject;
    RunThenCallback(
        &pool, [] { return 1; }, window.data(), [&window](int) { delete window.data(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 5000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(AsyncTaskTest, TaskWithoutResultRunsAndTells) {
    QObject window;
    std::atomic<bool> ran{false};
    bool told = false;
    RunThenCallback(
        &pool, [&ran] { ran = true; }, &window, [&told] { told = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return told; }, 5000));
    EXPECT_TRUE(ran);

    ran = false;
    RunAndWaitForFuture(&pool, [&ran] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST_F(AsyncTaskTest, NoPoolMeansTheSharedOne) {
    QObject window;
    QThreadPool* ranIn = nullptr;
    RunThenCallback(
        nullptr, [] { return 7; }, &window,
        [&ranIn](int) { ranIn = QThreadPool::globalInstance(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ranIn != nullptr; }, 5000));
    EXPECT_EQ(RunAndWaitForFuture(nullptr, [] { return 8; }), 8);
}

// The task can end only once the waiting thread has taken a timer's event: a wait that took
// none would hold it for the latch's few seconds and fail.
TEST_F(AsyncTaskTest, EventsAreTakenWhileTheWindowWaits) {
    auto latch = std::make_shared<Latch>();
    int timerFired = 0;
    QTimer::singleShot(20, [&] {
        ++timerFired;
        latch->Open();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(RunAndWaitForFuture(&pool, [latch] { return latch->Wait(); }));
    EXPECT_EQ(timerFired, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
}

TEST_F(AsyncTaskTest, WaitEndsAtItsBoundAndTheTaskGoesOn) {
    auto latch = std::make_shared<Latch>();
    PoolRun<bool> run = StartOnPool(&pool, [latch] { return latch->Wait(); });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(WaitForFuture(run.finished, start + 150ms));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 150ms);
    EXPECT_LT(waited, 3s);
    EXPECT_FALSE(run.finished.isFinished());
    // A deadline already past waits for nothing.
    EXPECT_FALSE(WaitForFuture(run.finished, start));
    latch->Open();
    EXPECT_TRUE(WaitForFuture(run.finished, std::chrono::steady_clock::now() + 5s));
    EXPECT_TRUE(run.Take());
}

TEST_F(AsyncTaskTest, FailureOfTheTaskReachesTheOneWhoWaits) {
    try {
        RunAndWaitForFuture(&pool, []() -> int { throw std::runtime_error("the share is gone"); });
        ADD_FAILURE() << "no failure came back";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "the share is gone");
    }
}

// What the task holds goes with it on its thread once it has run, whoever waits or not.
TEST_F(AsyncTaskTest, TaskLetsGoOfWhatItHoldsOnceItHasRun) {
    auto held = std::make_shared<int>(1);
    std::weak_ptr<int> watch = held;
    QObject window;
    bool told = false;
    RunThenCallback(
        &pool, [held = std::move(held)] { return *held; }, &window, [&told](int) { told = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return told; }, 5000));
    pool.waitForDone();
    EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace radix::ui
