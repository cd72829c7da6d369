#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/files/file_failure.h"
#include "core/files/host_path.h"
#include "core/results/result_file.h"
#include "core/results/result_file_following.h"

class QFileSystemWatcher;
class QTimer;
class QWidget;

namespace radix::ui {

class ReportRows;
class ResultsModel;

/// Result files read into a model and followed while they change: reports appended by
/// students appear, a file replaced is read anew, a file removed keeps the reports read.
/// Each file is read with the report folder beside it, whose reports other machines save as
/// files of their own. Files are read and looked at on the follower's own thread pool, so the
/// window never waits for one, and a file's readings and looks never overlap; besides the
/// system's notices, which a network share does not give for changes made by other machines,
/// each file's size and time and its folder's list of reports are looked at every two seconds.
class ResultFileFollower : public QObject {
    Q_OBJECT
public:
    enum class State { Read, Replaced, Removed, Failed };
    struct File {
        HostPath path;
        QString shownPath;
        int modelFile = 0;
        State state = State::Read;
        FileFailure failure;  ///< when `state` is Failed
        std::vector<ResultFileProblem> problems;
        bool identityKnown = false;
        FileStamp stamp;  ///< when last read or looked at
        std::optional<ResumePoint> resume;
        bool missing = false;  ///< not there at the last reading
        bool exists = false;   ///< something of its name there at the last reading
        bool read = false;     ///< read at least once, or failed
        // Its report folder, read with it as one: its reports go to a file of the model's own,
        // shown under the result file's name.
        int folderModelFile = 0;
        QString shownFolder;
        ReportFolderListing folder;  ///< as last read
        bool folderFailed = false;
        FileFailure folderFailure;  ///< when `folderFailed`
        std::vector<ReportProblem> folderProblems;
        std::vector<UnreadReport> unreadReports;
        std::shared_ptr<FolderReportsRead> kept = std::make_shared<FolderReportsRead>();
        // The reading under way: its progress, and whether another is due after it or after
        // the look under way.
        std::shared_ptr<FollowingProgress> reading;
        bool again = false;
        bool checking = false;  ///< its size and time being looked at
        /// A first reading done before that of a file opened earlier: taken in after it, so
        /// the table lists the files in the order they were opened.
        std::function<void()> waiting;
    };

    explicit ResultFileFollower(ResultsModel* model, QObject* parent = nullptr);
    /// Stops the readings under way and waits for them to end.
    ~ResultFileFollower() override;

    /// Reads a file and follows it from now on; a file already followed is read again.
    void Add(const HostPath& path);
    const std::vector<File>& files() const { return files_; }

    /// Reads the file at `index` again: from the end of its last whole block when it only
    /// grew, otherwise from its start.
    void Reread(int index);
    /// Reads again every file, as "Обновить" asks.
    void RereadAll();
    /// Reads again each file whose size, time or identity changed.
    void Poll();
    /// Looks at the files at once whenever `window` is activated.
    void PollWhenActivated(QWidget* window);

    /// Whether a reading is under way or due.
    bool busy() const;
    /// The reports read so far by the readings under way, and whether one of them waits
    /// for a lock another program holds.
    std::int64_t reportsBeingRead() const;
    bool waitingForLock() const;

    /// Tests act out a network share, whose changes made elsewhere bring no notice.
    void StopNoticesForTesting() const;

signals:
    /// The states or the damaged stretches of the files changed.
    void FilesChanged();
    /// A reading began or ended, or its progress moved.
    void ReadingChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Follow(const File& file);
    void Schedule(int index);
    void ReadScheduled();
    void FolderChanged(const QString& folder);
    void Check(int index, bool anyChange);
    struct Look;
    void Checked(int index, const Look& look, bool anyChange);
    void StartReading(int index);
    void TakeReadingsInOrder();
    struct Reading;
    void ReadingDone(int index, Reading& reading, const std::optional<ResumePoint>& from);

    ResultsModel* model_;
    QFileSystemWatcher* watcher_;
    QTimer* delay_;
    QTimer* poll_;
    QTimer* progress_;
    QSet<int> scheduled_;
    std::vector<File> files_;
    // Last, so gone first: the readings under way end before the rest goes.
    QThreadPool pool_;
};

}  // namespace radix::ui
