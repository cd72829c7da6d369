// The review of a finished work: every task with the student's answer, the right one and how
// to get it.
#pragma once

#include <QDialog>

#include "core/run/task_record.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace radix::ui {

/// The columns of the list of tasks.
enum RazborColumn {
    NumberColumn,
    TaskColumn,
    OperandsColumn,
    AnswerColumn,
    RightAnswerColumn,
    MarkColumn,
};

/// The review window: the list of the work's tasks and the worked solution of the one chosen.
/// It shows a copy of the record and changes nothing.
class TRazborDlg : public QDialog {
    Q_OBJECT
public:
    /// `grade` is the grade the work ended with.
    TRazborDlg(const TaskRecord& record, int grade, QWidget* parent = nullptr);

private:
    void FillList();
    void ShowSolution(int row);

    TaskRecord record_;
    QLabel* Label1_ = nullptr;
    QTreeWidget* ListView1_ = nullptr;
    QPlainTextEdit* Memo1_ = nullptr;
    QPushButton* Button1_ = nullptr;
};

}  // namespace radix::ui
