/*
 * Puts a task into words for listening: SpokenTask picks the base its operands are written in, and
 * SpokenNumber spaces their digits accordingly.
 */
#include "ui/student/spoken_task.h"

#include <QStringList>

#include "ui/common/text.h"

namespace radix::ui {

QString SpokenNumber(const QString& digits, int base) {
    if (base == 10 || digits.size() < 2) {
        return digits;
    }
    constexpr int kGroup = 4;
    QStringList groups;
    // The first group takes what is left over, 1 to 4 digits: ten digits give (10 - 1) % 4 + 1 =
    // 2, so the groups are 2, 4 and 4.
    const int firstGroup = digits.size() > kGroup ? (digits.size() - 1) % kGroup + 1 : kGroup;
    for (int start = 0, size = firstGroup; start < digits.size(); start += size, size = kGroup) {
        QStringList spaced;
        for (QChar digit : digits.mid(start, size)) {
            spaced << QString(digit);
        }
        groups << spaced.join(u' ');
    }
    return groups.join(QStringLiteral(", "));
}

QString SpokenTask(const Task& task) {
    // The operands of a FromDecimal task are decimal whatever base it converts to, so they stay
    // whole.
    const int base = FamilyOf(task.kind) == TaskFamily::FromDecimal ? 10 : BaseOf(task.kind);
    QString numbers = SpokenNumber(FromCp1251(task.firstOperand), base);
    if (task.hasSecondOperand) {
        numbers += QStringLiteral(" и ") + SpokenNumber(FromCp1251(task.secondOperand), base);
    }
    QString prompt = FromCp1251(task.answerPrompt).trimmed();
    if (prompt.endsWith(u':')) {
        prompt.chop(1);
    }
    return QStringLiteral("%1 %2 %3. %4")
        .arg(FromCp1251(task.instruction).trimmed(), FromCp1251(task.operandCaption).trimmed(),
             numbers, prompt);
}

}  // namespace radix::ui
