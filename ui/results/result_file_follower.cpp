// Result files followed while the results window is open, each read on a thread of its own.
#include "ui/results/result_file_follower.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMetaObject>
#include <QTimer>
#include <QWidget>
#include <cerrno>

#include "core/report/report_folder.h"
#include "ui/results/report_rows.h"
#include "ui/results/results_model.h"
#include "ui/results/task_thread.h"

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

}  // namespace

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
    // Each file's thread is joined as its file goes.
    files_.clear();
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
    Reread(static_cast<int>(files_.size() - 1));
}

void ResultFileFollower::Reread(int index) {
    File& file = files_[static_cast<size_t>(index)];
    if (file.reading) {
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

// The look at a file is taken on its thread too: on a share whose server has gone, even a
// stat can wait for long.
void ResultFileFollower::Check(int index, bool anyChange) {
    File& file = files_[static_cast<size_t>(index)];
    if (file.reading || !file.read || file.checking) {
        return;
    }
    file.checking = true;
    HostPath path = file.path;
    file.thread->Post([this, index, path, anyChange] {
        FileStamp now;
        int error = 0;
        bool exists = StampOf(path, now, error);
        // A listing, not a notice: a share tells nothing of the reports other machines save.
        ReportFolderListing folder;
        FileFailure failure;
        bool listed = ListReportFolder(path, folder, failure);
        QMetaObject::invokeMethod(
            this,
            [this, index, exists, now, anyChange, listed, folder] {
                Checked(index, exists, now, anyChange, listed, folder);
            },
            Qt::QueuedConnection);
    });
}

void ResultFileFollower::Checked(int index, bool exists, const FileStamp& now, bool anyChange,
                                 bool listed, const ReportFolderListing& folder) {
    File& file = files_[static_cast<size_t>(index)];
    file.checking = false;
    // Reports saved in the report folder, or collected from it, change its list of names.
    bool due = listed ? folder != file.folder || file.folderFailed : !file.folderFailed;
    if (!exists) {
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
        if (file.reading) {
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
    if (!file.thread) {
        file.thread = std::make_shared<TaskThread>();
    }
    auto progress = std::make_shared<ReadingProgress>();
    file.reading = progress;
    std::optional<ResumePoint> from = file.resume;
    HostPath path = file.path;
    const int modelFile = file.modelFile;
    const int folderModelFile = file.folderModelFile;
    std::shared_ptr<KeptReports> kept = file.kept;
    file.thread->Post([this, index, path, from, progress, modelFile, folderModelFile, kept] {
        auto rows = std::make_shared<ReportRows>(modelFile);
        auto problems = std::make_shared<std::vector<ResultFileProblem>>();
        auto folderRows = std::make_shared<ReportRows>(folderModelFile);
        auto outcome = std::make_shared<ReadingOutcome>(
            ReadResultFileFrom(path, from, *rows, *problems, *progress, *folderRows, *kept));
        if (progress->stop) {
            return;
        }
        QMetaObject::invokeMethod(
            this,
            [this, index, rows, problems, folderRows, outcome, from] {
                files_[static_cast<size_t>(index)].waiting = [=, this] {
                    ReadingDone(index, *rows, std::move(*problems), *folderRows, *outcome, from);
                };
                TakeReadingsInOrder();
            },
            Qt::QueuedConnection);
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

void ResultFileFollower::ReadingDone(int index, ReportRows& rows,
                                     std::vector<ResultFileProblem> problems,
                                     ReportRows& folderRows, ReadingOutcome& outcome,
                                     const std::optional<ResumePoint>& from) {
    File& file = files_[static_cast<size_t>(index)];
    file.reading.reset();
    file.read = true;
    file.missing = outcome.missing;
    if (outcome.folder.read) {
        model_->TakeReading(file.folderModelFile, folderRows, true);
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
        model_->TakeReading(file.modelFile, rows, !outcome.resumed);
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
    if (QFileInfo::exists(file.shownPath) && !watcher_->files().contains(file.shownPath)) {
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
