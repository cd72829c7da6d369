// Result files followed while the results window is open, read on the follower's own pool.
#include "ui/results/result_file_follower.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cerrno>

#include "core/report/report_folder.h"
#include "ui/common/async_task.h"
#include "ui/results/report_rows.h"
#include "ui/results/results_model.h"

namespace radix::ui {
namespace {

// How long a burst of change notices is gathered before the files are read again: a report
// arrives as several writes, and a second is the most a teacher should wait.
constexpr int kGatherMs = 150;
// How often each file's size and time are looked at: a network share tells nothing of what
// other machines change, and a stat is cheap beside a teacher's patience.
constexpr int kPollMs = 2000;
// How often the progress of a reading under way is shown.
constexpr int kProgressMs = 100;

QString ShownPath(const HostPath& path) {
    return QFileInfo(QFile::decodeName(QByteArray::fromStdString(path.bytes()))).absoluteFilePath();
}

// The reports of a reading go to rows of the file and of its folder, made on the pool.
class RowsTaker final : public FollowedReportsVisitor {
public:
    RowsTaker(ReportRows& fileRows, ReportRows& folderRows)
        : fileRows_(fileRows), folderRows_(folderRows) {}
    void ExpectBytes(std::uint64_t bytes) override { fileRows_.Reserve(bytes); }
    void OnFileReport(const ResultRecordView& report) override { fileRows_.Add(report); }
    const ResultRowFormat* FileRowFormat() const override { return &ReportRows::RowFormat(); }
    std::int64_t OnFileRows(std::string_view rows, std::int64_t lineOffset,
                            bool batchBegins) override {
        return fileRows_.AddRows(rows, lineOffset, batchBegins);
    }
    void OnFolderReport(const ResultRecordView& report) override { folderRows_.Add(report); }

private:
    ReportRows& fileRows_;
    ReportRows& folderRows_;
};

}  // namespace

// What a look at a file found.
struct ResultFileFollower::Look {
    bool exists = false;
    FileStamp now;
    bool listed = false;
    ReportFolderListing folder;
};

// What a reading gives the window: its rows, made off the interface thread, and its outcome.
struct ResultFileFollower::Reading {
    explicit Reading(int modelFile, int folderModelFile)
        : rows(modelFile), folderRows(folderModelFile) {}
    ReportRows rows;
    ReportRows folderRows;
    FollowedReading outcome;
};

ResultFileFollower::ResultFileFollower(ResultsModel* model, QObject* parent)
    : QObject(parent),
      model_(model),
      watcher_(new QFileSystemWatcher(this)),
      delay_(new QTimer(this)),
      poll_(new QTimer(this)),
      progress_(new QTimer(this)) {
    delay_->setSingleShot(true);
    delay_->setInterval(kGatherMs);
    connect(delay_, &QTimer::timeout, this, [this] { ReadScheduled(); });
    poll_->setInterval(kPollMs);
    connect(poll_, &QTimer::timeout, this, [this] { Poll(); });
    poll_->start();
    progress_->setInterval(kProgressMs);
    connect(progress_, &QTimer::timeout, this, [this] {
        TakeReadingsInOrder();
        emit ReadingChanged();
    });
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, [this](const QString& changed) {
        for (size_t index = 0; index < files_.size(); ++index) {
            if (files_[index].shownPath == changed) {
                Schedule(static_cast<int>(index));
            }
        }
    });
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this,
            [this](const QString& folder) { FolderChanged(folder); });
}

ResultFileFollower::~ResultFileFollower() {
    for (File& file : files_) {
        if (file.reading) {
            file.reading->stop = true;
        }
    }
    // What has not started is not started; what has, sees its stop and ends soon.
    pool_.clear();
    pool_.waitForDone();
}

void ResultFileFollower::Add(const HostPath& path) {
    QString shown = ShownPath(path);
    for (size_t index = 0; index < files_.size(); ++index) {
        if (files_[index].shownPath == shown) {
            Reread(static_cast<int>(index));
            return;
        }
    }
    File file;
    file.path = HostPath(QFile::encodeName(shown).toStdString());
    file.shownPath = shown;
    file.modelFile = model_->AddFile(shown);
    file.folderModelFile = model_->AddFile(shown);
    file.shownFolder = ShownPath(ReportFolderOf(file.path));
    files_.push_back(std::move(file));
    // A thread for each file at most, as a reading that waits for a lock holds its thread;
    // threads are made only as readings need them and end when idle.
    pool_.setMaxThreadCount(std::max(QThread::idealThreadCount(), static_cast<int>(files_.size())));
    Reread(static_cast<int>(files_.size() - 1));
}

void ResultFileFollower::Reread(int index) {
    File& file = files_[static_cast<size_t>(index)];
    if (file.reading || file.checking) {
        file.again = true;
        return;
    }
    StartReading(index);
}

void ResultFileFollower::RereadAll() {
    for (size_t index = 0; index < files_.size(); ++index) {
        Reread(static_cast<int>(index));
    }
}

void ResultFileFollower::Poll() {
    for (size_t index = 0; index < files_.size(); ++index) {
        Check(static_cast<int>(index), true);
    }
}

// The look at a file is taken on the pool too: on a share whose server has gone, even a stat
// can wait for long.
void ResultFileFollower::Check(int index, bool anyChange) {
    File& file = files_[static_cast<size_t>(index)];
    if (file.reading || !file.read || file.checking) {
        return;
    }
    file.checking = true;
    HostPath path = file.path;
    RunThenCallback(
        &pool_,
        [path] {
            Look look;
            int error = 0;
            look.exists = StampOf(path, look.now, error);
            // A listing, not a notice: a share tells nothing of the reports other machines save.
            FileFailure failure;
            look.listed = ListReportFolder(path, look.folder, failure);
            return look;
        },
        this, [this, index, anyChange](const Look& look) { Checked(index, look, anyChange); });
}

void ResultFileFollower::Checked(int index, const Look& look, bool anyChange) {
    File& file = files_[static_cast<size_t>(index)];
    file.checking = false;
    if (file.again) {
        // "Обновить" or a notice came meanwhile: the file is read whatever the look found.
        file.again = false;
        StartReading(index);
        return;
    }
    const FileStamp& now = look.now;
    // Reports saved in the report folder, or collected from it, change its list of names.
    bool due = look.listed ? look.folder != file.folder || file.folderFailed : !file.folderFailed;
    if (!look.exists) {
        // A file not there when last read is read again once it is, not while it is not.
        due = due || (file.state != State::Removed && !file.missing);
    } else if (anyChange) {
        due = due || now != file.stamp;
    } else {
        // Other files coming and going in the folder do not make a large file be read again.
        due = due || !file.identityKnown || now.device != file.stamp.device ||
              now.inode != file.stamp.inode || file.state == State::Removed ||
              file.state == State::Failed;
    }
    if (due) {
        Schedule(index);
    }
}

void ResultFileFollower::PollWhenActivated(QWidget* window) {
    window->installEventFilter(this);
}

bool ResultFileFollower::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        Poll();
    }
    return QObject::eventFilter(watched, event);
}

bool ResultFileFollower::busy() const {
    if (!scheduled_.isEmpty()) {
        return true;
    }
    for (const File& file : files_) {
        // A reading asked for during a look starts once the look is back.
        if (file.reading || (file.checking && file.again)) {
            return true;
        }
    }
    return false;
}

std::int64_t ResultFileFollower::reportsBeingRead() const {
    std::int64_t reports = 0;
    for (const File& file : files_) {
        if (file.reading) {
            reports += file.reading->reports.load(std::memory_order_relaxed);
        }
    }
    return reports;
}

bool ResultFileFollower::waitingForLock() const {
    for (const File& file : files_) {
        if (file.reading && file.reading->waitingForLock) {
            return true;
        }
    }
    return false;
}

void ResultFileFollower::StopNoticesForTesting() const {
    watcher_->blockSignals(true);
}

void ResultFileFollower::StartReading(int index) {
    File& file = files_[static_cast<size_t>(index)];
    auto progress = std::make_shared<FollowingProgress>();
    file.reading = progress;
    std::optional<ResumePoint> from = file.resume;
    // The task holds copies and shared state only: the window may be gone when it ends.
    RunThenCallback(
        &pool_,
        [path = file.path, from, progress, modelFile = file.modelFile,
         folderModelFile = file.folderModelFile, kept = file.kept] {
            auto reading = std::make_shared<Reading>(modelFile, folderModelFile);
            RowsTaker taker(reading->rows, reading->folderRows);
            reading->outcome = ReadFollowedResultFile(path, from, taker, *progress, *kept);
            return reading;
        },
        this,
        [this, index, progress, from](const std::shared_ptr<Reading>& reading) {
            if (progress->stop) {
                return;
            }
            files_[static_cast<size_t>(index)].waiting = [this, index, reading, from] {
                ReadingDone(index, *reading, from);
            };
            TakeReadingsInOrder();
        });
    if (!progress_->isActive()) {
        progress_->start();
    }
    emit ReadingChanged();
}

// A file whose first reading waits for a lock holds back none of the others.
void ResultFileFollower::TakeReadingsInOrder() {
    bool earlierUnread = false;
    for (size_t index = 0; index < files_.size(); ++index) {
        File& file = files_[index];
        if (file.waiting && (!earlierUnread || file.read)) {
            std::function<void()> take = std::move(file.waiting);
            file.waiting = nullptr;
            take();
        }
        earlierUnread =
            earlierUnread || (!file.read && !(file.reading && file.reading->waitingForLock));
    }
}

void ResultFileFollower::ReadingDone(int index, Reading& reading,
                                     const std::optional<ResumePoint>& from) {
    File& file = files_[static_cast<size_t>(index)];
    FollowedReading& outcome = reading.outcome;
    std::vector<ResultFileProblem>& problems = outcome.problems;
    file.reading.reset();
    file.read = true;
    file.missing = outcome.missing;
    if (outcome.folder.read) {
        model_->TakeReading(file.folderModelFile, reading.folderRows, true);
        file.folder = std::move(outcome.folder.listing);
        file.folderFailed = false;
        file.folderProblems = std::move(outcome.folder.problems);
        file.unreadReports = std::move(outcome.folder.unread);
    } else if (outcome.folder.failure != FileFailure{}) {
        // The reports shown from it stay, as those of a file that cannot be read now.
        file.folderFailed = true;
        file.folderFailure = outcome.folder.failure;
    }
    if (!outcome.read && outcome.missing && !file.identityKnown && file.folder.exists) {
        // No result file yet, its reports all in the folder: as on a share before the first
        // collection, and nothing wrong.
        file.state = State::Read;
        file.stamp = outcome.stamp;
        file.resume.reset();
        file.problems.clear();
    } else if (outcome.read) {
        bool replaced = file.identityKnown && (outcome.stamp.device != file.stamp.device ||
                                               outcome.stamp.inode != file.stamp.inode);
        model_->TakeReading(file.modelFile, reading.rows, !outcome.resumed);
        file.state = replaced || file.state == State::Replaced || file.state == State::Removed
                         ? State::Replaced
                         : State::Read;
        file.identityKnown = true;
        file.stamp = outcome.stamp;
        file.resume = outcome.next;
        if (outcome.resumed) {
            // What was found wrong after the place read from was read again with the rest.
            std::erase_if(file.problems, [&](const ResultFileProblem& problem) {
                return problem.line > from->lines;
            });
            file.problems.insert(file.problems.end(), problems.begin(), problems.end());
        } else {
            file.problems = std::move(problems);
        }
    } else {
        // A reading cut short keeps the rows shown before it; the reports read before a file
        // was removed stay, as a teacher may still want what was there.
        bool removed = outcome.failure == FileFailure::System(ENOENT) && file.identityKnown;
        file.state = removed ? State::Removed : State::Failed;
        file.failure = outcome.failure;
        file.resume.reset();
        file.stamp = outcome.stamp;
    }
    file.exists = !outcome.missing && outcome.failure != FileFailure::System(ENOENT);
    Follow(file);
    if (file.again) {
        file.again = false;
        StartReading(index);
    } else if (!busy()) {
        progress_->stop();
    }
    emit FilesChanged();
    emit ReadingChanged();
}

// A file replaced by renaming another over it, or removed and made again, is no longer the
// one watched; its folder's notices bring it back.
void ResultFileFollower::Follow(const File& file) {
    QString folder = QFileInfo(file.shownPath).absolutePath();
    if (!watcher_->directories().contains(folder)) {
        watcher_->addPath(folder);
    }
    if (file.exists && !watcher_->files().contains(file.shownPath)) {
        watcher_->addPath(file.shownPath);
    }
    // A report saved in the folder is told of at once where the system can tell it.
    if (file.folder.exists && !watcher_->directories().contains(file.shownFolder)) {
        watcher_->addPath(file.shownFolder);
    }
}

void ResultFileFollower::FolderChanged(const QString& folder) {
    for (size_t index = 0; index < files_.size(); ++index) {
        if (QFileInfo(files_[index].shownPath).absolutePath() == folder ||
            files_[index].shownFolder == folder) {
            Check(static_cast<int>(index), false);
        }
    }
}

void ResultFileFollower::Schedule(int index) {
    scheduled_.insert(index);
    if (!delay_->isActive()) {
        delay_->start();
    }
}

void ResultFileFollower::ReadScheduled() {
    QSet<int> due;
    due.swap(scheduled_);
    for (int index : due) {
        Reread(index);
    }
}

}  // namespace radix::ui
