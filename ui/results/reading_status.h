#pragma once

#include <QElapsedTimer>
#include <QWidget>

class QLabel;
class QProgressBar;

namespace radix::ui {

class ResultFileFollower;

/// The results window's status line while files are read: for a reading that takes longer
/// than a moment, a progress bar with the reports read so far, or that a file's lock is held
/// by another program and the reading waits for it.
class ReadingStatus : public QWidget {
    Q_OBJECT
public:
    explicit ReadingStatus(const ResultFileFollower* follower, QWidget* parent = nullptr);

private:
    void Update();

    const ResultFileFollower* follower_;
    QLabel* text_;
    QProgressBar* bar_;
    QElapsedTimer busyFor_;
};

}  // namespace radix::ui
