#pragma once

#include <sys/types.h>
#include <QObject>
#include <QSet>
#include <QString>
#include <vector>

#include "core/file_failure.h"
#include "core/host_path.h"
#include "core/results/result_file.h"

class QFileSystemWatcher;
class QTimer;

namespace radix::ui {

class ResultsModel;

/// Result files read into a model and followed while they change: reports appended by
/// students appear, a file replaced is read anew, a file removed keeps the reports read.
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
        dev_t device = 0;
        ino_t inode = 0;
    };

    explicit ResultFileFollower(ResultsModel* model, QObject* parent = nullptr);

    /// Reads a file and follows it from now on; a file already followed is read again.
    void Add(const HostPath& path);
    const std::vector<File>& files() const { return files_; }

    /// Reads the file at `index` again at once.
    void Reread(int index);

signals:
    /// The states or the damaged stretches of the files changed.
    void FilesChanged();

private:
    void Follow(const File& file);
    void Schedule(int index);
    void ReadScheduled();
    void FolderChanged(const QString& folder);

    ResultsModel* model_;
    QFileSystemWatcher* watcher_;
    QTimer* delay_;
    QSet<int> scheduled_;
    std::vector<File> files_;
};

}  // namespace radix::ui
