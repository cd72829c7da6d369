/*
 * Turns the parsed command line into one or two PDFs. RunVariantsCommand sets up the application,
 * reads the arguments and hands the request to WriteVariantsPdfFile, which checks the work, copies
 * the settings into a printout, fits the count to the class list and writes. Its refusals go
 * through Refuse, which prints the reason and gives the exit status 1.
 */
#include "ui/start/variants_command.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <algorithm>
#include <cstdio>

#include "core/work/paper_variant.h"
#include "core/work/work_file.h"
#include "ui/common/text.h"
#include "ui/start/command_line.h"
#include "ui/variants/variants_print.h"

namespace radix::ui {
namespace {

int Refuse(const QString& reason) {
    std::fputs(
        (QStringLiteral("radix: ") + reason + QStringLiteral("\n")).toLocal8Bit().constData(),
        stderr);
    return 1;
}

// Qt's own English notes (a runtime folder it had to make up, a font it lacks) are not for the
// teacher at a terminal; what went wrong is said in Russian by the command itself.
void DropQtNotes(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::fputs((message + QStringLiteral("\n")).toLocal8Bit().constData(), stderr);
    }
}

// The result is used in messages and also as the name to read the class list from and write the
// PDFs to, so it must remain a usable path.
QString Shown(const HostPath& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.bytes()));
}

}  // namespace

int WriteVariantsPdfFile(const VariantsRequest& request) {
    const WorkFileCheck check = CheckWorkFile(request.work);
    const QString work = Shown(request.work);
    if (!check.valid()) {
        return Refuse(QStringLiteral("%1: не является корректным файлом проверочной работы: %2")
                          .arg(work, FromCp1251(WorkFileProblemReason(check.problem))));
    }
    if (VariantTaskCount(check.definition) > kMostTasksPerVariant) {
        return Refuse(QStringLiteral("%1: в работе больше %2 заданий, такие варианты не печатаются")
                          .arg(work)
                          .arg(kMostTasksPerVariant));
    }
    VariantsPrintout printout;
    printout.work = check.definition;
    printout.title = request.title.isEmpty() ? QFileInfo(work).fileName() : request.title;
    printout.first = request.first;
    printout.count = request.count;
    printout.key = request.key;
    printout.solutions = request.solutions;
    printout.twoUp = request.twoUp;
    QString error;
    if (!request.students.empty()) {
        if (!ReadStudentList(Shown(request.students), printout.students, error)) {
            return Refuse(error);
        }
        const auto listed = static_cast<int>(printout.students.size());
        // A count of 0 passes and leaves the number to the list. With 25 pupils, 0 gives max(0,
        // 25) = 25 variants, 30 gives 30, and 20 is refused.
        if (request.count > 0 && request.count < listed) {
            return Refuse(QStringLiteral("в списке класса %1 учеников, а вариантов только %2")
                              .arg(listed)
                              .arg(request.count));
        }
        if (listed > kMostVariants) {
            return Refuse(QStringLiteral("в списке класса %1 учеников, а вариантов печатается не "
                                         "больше %2")
                              .arg(listed)
                              .arg(kMostVariants));
        }
        printout.count = std::max(request.count, listed);
        // Tested after the count is settled, since the list may have raised it: first 101 with 25
        // variants ends at 125, not 126.
        if (printout.first + printout.count - 1 > kMostVariantNumber) {
            return Refuse(QStringLiteral("последний вариант %1 больше %2")
                              .arg(printout.first + printout.count - 1)
                              .arg(kMostVariantNumber));
        }
    }
    if (request.keyFile.empty()) {
        if (!WriteVariantsPdf(Shown(request.pdf), printout, error)) {
            return Refuse(error);
        }
        return 0;
    }
    // Copied before the key is switched off, so the copy keeps the requested key setting and the
    // same pupils and numbering.
    VariantsPrintout key = printout;
    printout.key = false;
    key.variants = false;
    // The key is written only once the variants have succeeded; if the key then fails, the
    // variants PDF has already been written and the status is still 1.
    if (!WriteVariantsPdf(Shown(request.pdf), printout, error) ||
        !WriteVariantsPdf(Shown(request.keyFile), key, error)) {
        return Refuse(error);
    }
    return 0;
}

int RunVariantsCommand(int argc, char* argv[]) {
    // Must come before the application object, whose constructor picks the platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(DropQtNotes);
    QGuiApplication app(argc, argv);
    // Read after the constructor, which has by then removed Qt's own options from argc and argv.
    const CommandLineRequest request = ReadCommandLine(ArgumentBytes(argc, argv));
    if (request.action != CommandLineRequest::Action::WriteVariants) {
        std::fputs(request.text.toLocal8Bit().constData(), stderr);
        return request.exitStatus;
    }
    return WriteVariantsPdfFile(request.variants);
}

}  // namespace radix::ui
