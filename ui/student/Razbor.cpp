/*
 * Turns the record of a finished work into a window with a list of tasks above and the solution of
 * the current row below. The constructor copies the record, builds the widgets, fills the list
 * once and then connects the selection signal, so that a row picked by the student or by the
 * constructor itself runs ShowSolution. Row i of the list stands for record_.tasks[i]: nothing
 * here sorts or removes rows, and both the choice of the first row and the lookup of a solution
 * rest on that match. The record's texts are in Windows-1251 and go through FromCp1251 before a
 * widget gets them.
 */
#include "ui/student/Razbor.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/work/worked_solution.h"
#include "ui/common/controls.h"
#include "ui/common/text.h"
#include "ui/student/review_look.h"

namespace radix::ui {
namespace {

// Pending and NoAnswer read the same. The switch has no default, so a compiler that checks enum
// switches can point out an outcome added later.
QString MarkText(TaskOutcome outcome) {
    switch (outcome) {
        case TaskOutcome::Right:
            return QStringLiteral("верно");
        case TaskOutcome::Wrong:
            return QStringLiteral("неверно");
        case TaskOutcome::Pending:
        case TaskOutcome::NoAnswer:
            break;
    }
    return QStringLiteral("без ответа");
}

// Gives the stored answer of a judged task and an empty text for the rest. A judged answer may be
// empty too, so an empty result does not tell the two apart; ShowSolution looks at the outcome
// again for that.
QString AnswerText(const RecordedTask& entry) {
    return entry.outcome == TaskOutcome::Right || entry.outcome == TaskOutcome::Wrong
               ? FromCp1251(entry.answer)
               : QString();
}

// The numbers of a task as the student window showed them: "1011" or "1011 и 110".
QString Operands(const Task& task) {
    QString text = FromCp1251(task.firstOperand);
    if (task.hasSecondOperand) {
        text += QStringLiteral(" и ") + FromCp1251(task.secondOperand);
    }
    return text;
}

QString Summary(const TaskRecord& record, int grade) {
    QString text = QStringLiteral(
                       "Выполнено заданий: %1. Из них выполнено правильно: %2. "
                       "Рекомендуемая оценка: %3.")
                       .arg(record.answered)
                       .arg(record.correct)
                       .arg(grade);
    // The record can hold fewer tasks than were given, and then the student is told so: with 250
    // given and 200 held, the text ends "Показаны последние 200 заданий из 250." The cast keeps
    // the comparison signed.
    if (record.tasksGiven > static_cast<std::int64_t>(record.tasks.size())) {
        text += QStringLiteral(" Показаны последние %1 заданий из %2.")
                    .arg(record.tasks.size())
                    .arg(record.tasksGiven);
    }
    return text;
}

}  // namespace

// Works on its own copy of the record, so the window does not depend on the caller's object
// staying alive or unchanged.
TRazborDlg::TRazborDlg(const TaskRecord& record, int grade, QWidget* parent)
    : QDialog(parent), record_(record) {
    setObjectName("RazborDlg");
    setWindowTitle(QStringLiteral("Разбор работы"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);

    Label1_ = new QLabel(Summary(record_, grade));
    Label1_->setObjectName("Label1");
    Label1_->setWordWrap(true);

    ListView1_ = new QTreeWidget;
    ListView1_->setObjectName("ListView1");
    ListView1_->setAccessibleName(QStringLiteral("Задания работы"));
    ListView1_->setRootIsDecorated(false);
    // Rows as tall as their task's text needs.
    ListView1_->setUniformRowHeights(false);
    ListView1_->setWordWrap(true);
    // A view does not take ownership of its delegate, so the list is also made its parent and
    // deletes it.
    ListView1_->setItemDelegateForColumn(TaskColumn, new WrappedTextDelegate(ListView1_));
    // A wrapped text needs a different height when its column's width changes. Without a new
    // layout the rows would keep the heights worked out for the old width.
    connect(ListView1_->header(), &QHeaderView::sectionResized, ListView1_,
            [this] { ListView1_->doItemsLayout(); });
    ListView1_->setAllColumnsShowFocus(true);
    ListView1_->setHeaderLabels({QStringLiteral("№"), QStringLiteral("Задание"),
                                 QStringLiteral("Числа"), QStringLiteral("Ответ ученика"),
                                 QStringLiteral("Правильный ответ"), QStringLiteral("Отметка")});
    // Spare width is meant for the task column, which FillList sets to stretch; otherwise the mark
    // column, being last, would take it.
    ListView1_->header()->setStretchLastSection(false);

    auto* solutionCaption = new QLabel(QStringLiteral("Решение:"));
    solutionCaption->setObjectName("Label2");
    Memo1_ = new QPlainTextEdit;
    Memo1_->setObjectName("Memo1");
    Memo1_->setAccessibleName(QStringLiteral("Решение"));
    Memo1_->setReadOnly(true);
    // Tab must leave the text for the button, as the tab order below expects.
    Memo1_->setTabChangesFocus(true);
    Memo1_->setFont(fixed);
    solutionCaption->setBuddy(Memo1_);

    Button1_ = new QPushButton(QStringLiteral("Закрыть"));
    Button1_->setObjectName("Button1");
    Button1_->setDefault(true);
    connect(Button1_, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1_);
    // The list and the solution share the height left over as 2 to 3: of 500 pixels, about 200 and
    // 300.
    layout->addWidget(ListView1_, 2);
    layout->addWidget(solutionCaption);
    layout->addWidget(Memo1_, 3);
    layout->addLayout(buttons);

    setTabOrder(ListView1_, Memo1_);
    setTabOrder(Memo1_, Button1_);
    // Filled before the signal is connected, so no solution is worked out while rows are still
    // being added.
    FillList();
    connect(ListView1_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { ShowSolution(ListView1_->indexOfTopLevelItem(item)); });

    // The first wrong answer is what the student most wants to see.
    int first = 0;
    // With no wrong answer the index stays 0 and the first task is shown. For the outcomes Right,
    // Wrong, Wrong it becomes 1.
    for (size_t i = 0; i < record_.tasks.size(); ++i) {
        if (record_.tasks[i].outcome == TaskOutcome::Wrong) {
            first = static_cast<int>(i);
            break;
        }
    }
    if (ListView1_->topLevelItemCount() > 0) {
        // The signal is already connected, so this call also fills the solution text; connecting
        // later would leave it blank until another row is picked.
        ListView1_->setCurrentItem(ListView1_->topLevelItem(first));
    } else {
        Memo1_->setPlainText(QStringLiteral("Заданий не было."));
    }
    ListView1_->setFocus();
    FitOnScreen(this, {800, 640}, parent);
}

// Builds the rows in record order without a parent and hands them over in one call, after which
// the tree owns them. It appends and does not clear, so it is to be called once.
void TRazborDlg::FillList() {
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QList<QTreeWidgetItem*> items;
    for (const RecordedTask& entry : record_.tasks) {
        auto* item = new QTreeWidgetItem;
        const QString instruction = FromCp1251(entry.task.instruction);
        item->setText(NumberColumn, QString::number(entry.number));
        item->setText(TaskColumn, instruction);
        // The tooltip gives the whole instruction even where the cell is too small for it.
        item->setToolTip(TaskColumn, instruction);
        item->setText(OperandsColumn, Operands(entry.task));
        item->setText(AnswerColumn, AnswerText(entry));
        item->setText(RightAnswerColumn, FromCp1251(entry.task.expectedAnswer));
        item->setText(MarkColumn, MarkText(entry.outcome));
        item->setForeground(MarkColumn, MarkColour(entry.outcome));
        item->setIcon(MarkColumn, MarkIcon(entry.outcome));
        item->setTextAlignment(NumberColumn, Qt::AlignRight | Qt::AlignVCenter);
        for (int column : {OperandsColumn, AnswerColumn, RightAnswerColumn}) {
            item->setFont(column, fixed);
        }
        items.append(item);
    }
    ListView1_->addTopLevelItems(items);
    // A resize mode can be set only for a column that exists, so the header labels must have been
    // set before this method runs.
    ListView1_->header()->setSectionResizeMode(TaskColumn, QHeaderView::Stretch);
    for (int column : {NumberColumn, OperandsColumn, AnswerColumn, RightAnswerColumn, MarkColumn}) {
        ListView1_->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
}

void TRazborDlg::ShowSolution(int row) {
    // A current item that is null has index -1, which ends here and clears the text. The check
    // also makes the cast to size_t below valid.
    if (row < 0 || row >= static_cast<int>(record_.tasks.size())) {
        Memo1_->clear();
        return;
    }
    const RecordedTask& entry = record_.tasks[static_cast<size_t>(row)];
    QStringList lines;
    // The number is put in before the instruction, so a percent sign followed by a digit in the
    // instruction is not taken for a place to fill.
    lines << QStringLiteral("Задание %1. %2")
                 .arg(entry.number)
                 .arg(FromCp1251(entry.task.instruction));
    lines << FromCp1251(entry.task.operandCaption) + ' ' + Operands(entry.task);
    const QString answer = AnswerText(entry);
    // Three cases are told apart: a judged answer with text shows the text, a judged empty one
    // shows "(пусто)", and a task that was not judged shows "без ответа".
    lines << QStringLiteral("Ответ ученика: ") +
                 (entry.outcome == TaskOutcome::Right || entry.outcome == TaskOutcome::Wrong
                      ? (answer.isEmpty() ? QStringLiteral("(пусто)") : answer)
                      : QStringLiteral("без ответа"));
    lines << QStringLiteral("Правильный ответ: ") + FromCp1251(entry.task.expectedAnswer);
    // The column first, as it stands on the board; the steps then explain it.
    const WorkedSolution solution = SolveTask(entry.task);
    // A solution without a column skips its blank line too, so one blank line, not two, comes
    // before the steps.
    if (!solution.column.empty()) {
        lines << QString();
        for (const std::string& line : solution.column) {
            lines << FromCp1251(line);
        }
    }
    lines << QString();
    for (const SolutionStep& step : solution.steps) {
        lines << FromCp1251(step.text);
    }
    Memo1_->setPlainText(lines.join('\n'));
}

}  // namespace radix::ui
