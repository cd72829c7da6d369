// A report written on a thread of its own while the window waits in a local event loop.
#include "ui/student/report_sending.h"

#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>
#include <mutex>
#include <thread>

#include "ui/common/text.h"

namespace radix::ui {
namespace {

const QString kSaving = QStringLiteral("Сохранение результата…");

// Says that the result is being saved, and holds the student's input meanwhile; it cannot be
// closed, since the report's outcome is still to come.
class SavingReportDialog : public QDialog {
public:
    explicit SavingReportDialog(QWidget* parent) : QDialog(parent) {
        setObjectName("SavingReport");
        setWindowTitle(kApplicationTitle);
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        setWindowModality(Qt::ApplicationModal);
        setAccessibleName(kSaving);
        auto* layout = new QVBoxLayout(this);
        auto* label = new QLabel(kSaving, this);
        label->setObjectName("SavingReportText");
        label->setTextFormat(Qt::PlainText);
        auto* progress = new QProgressBar(this);
        progress->setObjectName("SavingReportProgress");
        progress->setRange(0, 0);  // no end known: a busy bar
        progress->setTextVisible(false);
        progress->setAccessibleName(kSaving);
        progress->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(label);
        layout->addWidget(progress);
        setFixedSize(sizeHint().expandedTo(QSize(280, 0)));
        progress->setFocus();
    }
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

// What the writing thread and the waiting window share. The window's wake-up is reached only
// under the mutex, and cleared before the window stops waiting, so that a thread that ends
// late touches nothing of a window gone.
struct Delivery {
    std::mutex mutex;
    bool ended = false;
    std::exception_ptr failure;
    bool sendingEnded = false;
    int sentLater = 0;
    bool abandoned = false;  ///< the window stopped waiting; the report was kept
    KeptReport keptCopy;
    std::function<void()> wake;

    void Wake() {
        if (wake) {
            wake();
        }
    }
};

// Runs a local event loop until `done` or `deadline`, and from `quietUntil` on shows the
// window that says the result is being saved. The loop takes every event in its order, input
// included: the student window refuses its commands meanwhile.
class Waiting {
public:
    Waiting(std::shared_ptr<Delivery> delivery, QWidget* owner)
        : delivery_(std::move(delivery)), owner_(owner) {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, &loop_, &QEventLoop::quit);
        std::lock_guard<std::mutex> lock(delivery_->mutex);
        QEventLoop* loop = &loop_;
        delivery_->wake = [loop] { QMetaObject::invokeMethod(loop, "quit", Qt::QueuedConnection); };
    }
    ~Waiting() {
        std::lock_guard<std::mutex> lock(delivery_->mutex);
        delivery_->wake = nullptr;
    }

    template <typename Done>
    void Until(Done done, std::chrono::steady_clock::time_point quietUntil,
               std::chrono::steady_clock::time_point deadline) {
        using Clock = std::chrono::steady_clock;
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(delivery_->mutex);
                if (done(*delivery_)) {
                    return;
                }
            }
            const auto now = Clock::now();
            if (now >= deadline) {
                return;
            }
            const bool quiet = now < quietUntil;
            if (!quiet && busy_ == nullptr) {
                busy_ = NewSavingReportDialog(owner_);
                busy_->show();
            }
            const auto until = quiet ? std::min(quietUntil, deadline) : deadline;
            timer_.start(std::max<int>(
                1, static_cast<int>(
                       std::chrono::ceil<std::chrono::milliseconds>(until - now).count())));
            loop_.exec();
            timer_.stop();
        }
    }
    void Finish() {
        if (busy_ != nullptr) {
            busy_->hide();
            delete busy_.data();
        }
    }

private:
    std::shared_ptr<Delivery> delivery_;
    QWidget* owner_;
    QEventLoop loop_;
    QTimer timer_;
    QPointer<QDialog> busy_;
};

}  // namespace

QDialog* NewSavingReportDialog(QWidget* parent) {
    return new SavingReportDialog(parent);
}

void RunDetached(std::function<void()> work, QObject* receiver, std::function<void()> whenDone) {
    struct Receiver {
        std::mutex mutex;
        QObject* object;
    };
    auto shared = std::make_shared<Receiver>();
    shared->object = receiver;
    QObject::connect(receiver, &QObject::destroyed, [shared] {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->object = nullptr;
    });
    // Detached: a thread stuck on a share that does not answer must not keep the program from
    // ending, as a pool's or a QThread's owner waiting for it would.
    std::thread([shared, work = std::move(work), whenDone = std::move(whenDone)] {
        work();
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (shared->object != nullptr) {
            QMetaObject::invokeMethod(shared->object, whenDone, Qt::QueuedConnection);
        }
    }).detach();
}

ReportDelivered DeliverReport(QWidget* owner, const ReportSending& sending,
                              const HostPath& documents, const HostPath& destination,
                              const std::string& block, const std::string& name) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto deadline = start + sending.bound;
    auto delivery = std::make_shared<Delivery>();
    const KeptReport keptCopy{KeptReportFile(documents, destination, name), destination, name};
    // Held by the writer to its end: no sending of kept reports takes this one while its
    // first write may still get through.
    auto claim = std::make_shared<KeptReportClaim>(keptCopy.file);

    Waiting waiting(delivery, owner);
    std::thread([delivery, claim, append = sending.append, documents, destination, block,
                 name]() mutable {
        std::exception_ptr failure;
        try {
            append(destination, block, name);
        } catch (...) {
            failure = std::current_exception();
        }
        bool saved = failure == nullptr;
        {
            std::lock_guard<std::mutex> lock(delivery->mutex);
            delivery->ended = true;
            delivery->failure = failure;
            if (saved && delivery->abandoned) {
                DiscardKeptReport(delivery->keptCopy);
            }
            delivery->Wake();
        }
        claim.reset();
        int sent = saved ? SendKeptReports(documents, destination, append).sent : 0;
        std::lock_guard<std::mutex> lock(delivery->mutex);
        delivery->sendingEnded = true;
        delivery->sentLater = sent;
        delivery->Wake();
    }).detach();

    waiting.Until([](const Delivery& d) { return d.ended; }, start + sending.busyWindowDelay,
                  deadline);
    ReportDelivered result;
    bool saved = false;
    {
        std::lock_guard<std::mutex> lock(delivery->mutex);
        if (delivery->ended) {
            saved = delivery->failure == nullptr;
            result.failure = delivery->failure;
            result.outcome = saved ? ReportDelivered::Saved : ReportDelivered::Refused;
        } else {
            // Kept under the lock, so that a write ending now finds the copy to remove.
            result.outcome = ReportDelivered::TimedOut;
            delivery->abandoned = true;
            delivery->keptCopy = keptCopy;
            try {
                result.keptIn = KeptReportsFolder(documents, destination);
                KeepReport(documents, destination, block, name);
            } catch (...) {
                result.keptIn = HostPath();
                result.keepFailure = std::current_exception();
            }
        }
    }
    if (result.outcome == ReportDelivered::Refused) {
        try {
            KeepReport(documents, destination, block, name);
            result.keptIn = KeptReportsFolder(documents, destination);
        } catch (...) {
            result.keepFailure = std::current_exception();
        }
    }
    if (saved) {
        waiting.Until([](const Delivery& d) { return d.sendingEnded; },
                      start + sending.busyWindowDelay, deadline);
        std::lock_guard<std::mutex> lock(delivery->mutex);
        result.sentLater = delivery->sentLater;
    }
    waiting.Finish();
    return result;
}

}  // namespace radix::ui
