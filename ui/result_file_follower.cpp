#include "result_file_follower.h"

#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>
#include <cerrno>

#include "results_model.h"

namespace radix::ui {
namespace {

// How long a burst of change notices is gathered before the files are read again: a report
// arrives as several writes, and a second is the most a teacher should wait.
constexpr int kGatherMs = 150;

// The window keeps every report anyway, so the memory of a few more parse threads is nothing
// beside it, and a class archive opens sooner.
constexpr unsigned kParseThreads = 6;

// Reports go straight into the model as they are read; problems are kept for the file.
class Collector final : public ResultFileVisitor {
public:
    explicit Collector(ResultsModel& model) : model_(model) {}
    void OnRecord(const ResultRecordView& report) override { model_.Read(report); }
    void OnProblem(const ResultFileProblem& problem) override { problems.push_back(problem); }

    std::vector<ResultFileProblem> problems;

private:
    ResultsModel& model_;
};

QString ShownPath(const HostPath& path) {
    return QFileInfo(QFile::decodeName(QByteArray::fromStdString(path.bytes()))).absoluteFilePath();
}

}  // namespace

ResultFileFollower::ResultFileFollower(ResultsModel* model, QObject* parent)
    : QObject(parent),
      model_(model),
      watcher_(new QFileSystemWatcher(this)),
      delay_(new QTimer(this)) {
    delay_->setSingleShot(true);
    delay_->setInterval(kGatherMs);
    connect(delay_, &QTimer::timeout, this, [this] { ReadScheduled(); });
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
    files_.push_back(std::move(file));
    Reread(static_cast<int>(files_.size() - 1));
}

void ResultFileFollower::Reread(int index) {
    File& file = files_[static_cast<size_t>(index)];
    struct stat info {};
    if (::stat(file.path.c_str(), &info) != 0) {
        if (errno == ENOENT && file.identityKnown) {
            // The reports read before stay: a teacher may still want what was there.
            file.state = State::Removed;
        } else {
            file.state = State::Failed;
            file.failure = FileFailure::System(errno);
        }
        Follow(file);
        emit FilesChanged();
        return;
    }
    bool replaced = file.identityKnown && (info.st_dev != file.device || info.st_ino != file.inode);
    Collector collector(*model_);
    FileFailure failure;
    model_->StartReading(file.modelFile, static_cast<std::uint64_t>(info.st_size));
    // The model takes in one batch while the next is read, so its share of the work no longer
    // comes on top of the reading and parsing.
    bool read = ReadResultFile(file.path, collector, failure, {.workers = kParseThreads});
    // A reading cut short keeps the rows shown before it.
    model_->EndReading(read);
    if (!read) {
        file.state = State::Failed;
        file.failure = failure;
    } else {
        file.state = replaced || file.state == State::Replaced || file.state == State::Removed
                         ? State::Replaced
                         : State::Read;
        file.identityKnown = true;
        file.device = info.st_dev;
        file.inode = info.st_ino;
        file.problems = std::move(collector.problems);
    }
    Follow(file);
    emit FilesChanged();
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
}

void ResultFileFollower::FolderChanged(const QString& folder) {
    for (size_t index = 0; index < files_.size(); ++index) {
        const File& file = files_[index];
        if (QFileInfo(file.shownPath).absolutePath() != folder) {
            continue;
        }
        struct stat info {};
        bool exists = ::stat(file.path.c_str(), &info) == 0;
        bool same =
            exists && file.identityKnown && info.st_dev == file.device && info.st_ino == file.inode;
        // Other files coming and going in the folder do not make a large file be read again.
        if (!same || file.state == State::Removed || file.state == State::Failed) {
            Schedule(static_cast<int>(index));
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
