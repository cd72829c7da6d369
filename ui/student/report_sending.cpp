// A report written on a thread pool of its own while the window waits in a local event loop.
#include "ui/student/report_sending.h"

#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>
#include <mutex>

#include "ui/common/async_task.h"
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

// What the writing task and the waiting window share. The window decides under the mutex
// whether the write ended in time, and a write that ends late finds the copy kept meanwhile.
struct Delivery {
    std::mutex mutex;
    bool ended = false;
    std::exception_ptr failure;
    bool abandoned = false;  ///< the window stopped waiting; the report was kept
    KeptReport keptCopy;
};

}  // namespace

QDialog* NewSavingReportDialog(QWidget* parent) {
    return new SavingReportDialog(parent);
}

QThreadPool* ReportSendingPool() {
    // Made once and never destroyed, so never waited for: a write stuck on a share that does not
    // answer must not keep the program from ending, as a pool's destructor, waiting for its
    // threads, would. Each write that hangs holds one thread; past the most, a report waits its
    // turn and is kept here once its bound comes first, so none is lost. An idle thread goes soon.
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setObjectName("ReportSending");
        made->setMaxThreadCount(8);
        made->setExpiryTimeout(5000);
        return made;
    }();
    return pool;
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

    // A write that ends after the window stopped waiting sends the kept reports itself.
    PoolRun<void> written = StartOnPool(
        ReportSendingPool(),
        [delivery, claim, append = sending.append, documents, destination, block, name]() mutable {
            std::exception_ptr failure;
            try {
                append(destination, block, name);
            } catch (...) {
                failure = std::current_exception();
            }
            const bool saved = failure == nullptr;
            bool late = false;
            {
                std::lock_guard<std::mutex> lock(delivery->mutex);
                delivery->ended = true;
                delivery->failure = failure;
                late = delivery->abandoned;
                if (saved && late) {
                    DiscardKeptReport(delivery->keptCopy);
                }
            }
            claim.reset();
            if (saved && late) {
                SendKeptReports(documents, destination, append);
            }
        });

    QPointer<QDialog> busy;
    QTimer busyLater;
    busyLater.setSingleShot(true);
    QObject::connect(&busyLater, &QTimer::timeout, &busyLater, [&busy, owner] {
        busy = NewSavingReportDialog(owner);
        busy->show();
    });
    busyLater.start(sending.busyWindowDelay);

    WaitForFuture(written.finished, deadline);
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
        PoolRun<int> keptSending =
            StartOnPool(ReportSendingPool(), [documents, destination, append = sending.append] {
                return SendKeptReports(documents, destination, append).sent;
            });
        if (WaitForFuture(keptSending.finished, deadline)) {
            try {
                result.sentLater = keptSending.Take();
            } catch (...) {
                // The report itself is saved; the kept ones wait for the next chance.
            }
        }
    }
    busyLater.stop();
    if (busy != nullptr) {
        busy->hide();
        delete busy.data();
    }
    return result;
}

}  // namespace radix::ui
