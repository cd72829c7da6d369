// The status line of the results window while its files are read.
#include "ui/results/reading_status.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

#include "ui/results/result_file_follower.h"

namespace radix::ui {
namespace {

// A reading shorter than this shows nothing: a flash of a bar would only distract.
constexpr int kMomentMs = 300;

}  // namespace

ReadingStatus::ReadingStatus(const ResultFileFollower* follower, QWidget* parent)
    : QWidget(parent), follower_(follower) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    text_ = new QLabel;
    text_->setObjectName("readingText");
    text_->setTextFormat(Qt::PlainText);
    bar_ = new QProgressBar;
    bar_->setObjectName("readingProgress");
    bar_->setAccessibleName(QStringLiteral("Чтение файлов"));
    // How many reports a file holds is not known before it is read: the bar only shows that
    // the reading goes on, the text how far it has come.
    bar_->setRange(0, 0);
    bar_->setTextVisible(false);
    bar_->setMaximumWidth(160);
    layout->addWidget(text_, 1);
    layout->addWidget(bar_);
    bar_->hide();
    connect(follower, &ResultFileFollower::ReadingChanged, this, [this] { Update(); });
    Update();
}

void ReadingStatus::Update() {
    if (!follower_->busy()) {
        busyFor_.invalidate();
        text_->clear();
        bar_->hide();
        return;
    }
    if (!busyFor_.isValid()) {
        busyFor_.start();
    }
    if (follower_->waitingForLock()) {
        text_->setText(QStringLiteral(
            "Файл занят другой программой: отчёты будут прочитаны, как только он освободится"));
        bar_->show();
        return;
    }
    if (busyFor_.elapsed() < kMomentMs) {
        return;
    }
    text_->setText(QStringLiteral("Чтение отчётов: %1").arg(follower_->reportsBeingRead()));
    bar_->show();
}

}  // namespace radix::ui
