/*
 * Moves the reports of each named result file's report folder into that file and tells the user
 * how it went. RunCollect first sorts the whole command line into options and file names, so a
 * usage error is found before any folder is touched. It then passes the files one by one to
 * CollectOne, which lets CollectReports do the work and turns its counts, or its exception, into
 * messages and a true or false. The files share nothing but the exit status.
 */
#include "collect_command.h"

#include "commands.h"
#include "core/report/report_folder.h"
#include "core/report/result_append.h"
#include "core/results/report_collect.h"
#include "core/text/cp1251.h"
#include "core/text/terminal_name.h"

namespace radix::tool {
namespace {

constexpr const char* kCollectHelp =
    "Использование: radix-tool collect ФАЙЛ...\n"
    "\n"
    "На общей папке класса каждый отчёт ученика сохраняется отдельным файлом в папке\n"
    "отчётов рядом с файлом результатов: для «7а.dat» это папка «7а.dat.отчёты».\n"
    "Команда переносит все отчёты из этой папки в конец файла результатов, по порядку\n"
    "их имён, чтобы файл был полным для любой другой программы. Каждый отчёт удаляется\n"
    "из папки только после того, как он записан в файл и прочитан обратно. Сбор можно\n"
    "прервать в любой момент (сбой, отключение сети, нехватка места): каждый отчёт\n"
    "остаётся ровно один раз — в файле или в папке, а следующий сбор доделывает начатое.\n"
    "Два учителя могут собирать одновременно: отчёты не удвоятся. Файлы папки, которые\n"
    "не являются отчётами, остаются на месте и называются в выводе.\n"
    "\n"
    "Код возврата: 0, если все отчёты собраны; 1, если собрать не удалось или в папке\n"
    "остались файлы, которые не являются отчётами; 2 при неверном вызове.\n";

int UsageError(std::ostream& err, const std::string& message) {
    err << "radix-tool collect: " << message << "\nПодробнее: radix-tool collect --help\n";
    return kExitUsage;
}

// Collects one file's folder; false when it failed or left files that are no report.
bool CollectOne(const std::string& file, std::ostream& out, std::ostream& err) {
    const std::string folder = ReportFolderName(file);
    CollectedReports collected;
    try {
        // Only ResultReportError becomes a message here; any other exception passes through
        // RunCollect and ends the files still waiting.
        collected = CollectReports(HostPath(file));
    } catch (const ResultReportError& error) {
        err << TerminalName(file) << ": отчёты не собраны: " << Cp1251ToUtf8(error.what()) << '\n';
        return false;
    }
    // With no folder there is nothing to collect, which counts as success and keeps the exit
    // status at 0.
    if (!collected.folderFound) {
        out << TerminalName(file) << ": папки отчётов «" << TerminalName(folder)
            << "» нет, собирать нечего\n";
        return true;
    }
    if (collected.finishedInterrupted) {
        out << TerminalName(file) << ": доделан прерванный сбор\n";
    }
    out << TerminalName(file) << ": перенесено отчётов: " << collected.moved << '\n';
    // The two kinds of leftovers are tested apart, so both can be named for one file. With 5 moved
    // and 1 skipped, the 5 stay moved and are printed on `out`, yet the result is false.
    bool whole = true;
    if (collected.notRemovable > 0) {
        err << TerminalName(file) << ": в папке «" << TerminalName(folder)
            << "» оставлены отчёты, которые нет прав удалить (у папки установлен бит t): "
            << collected.notRemovable << '\n';
        whole = false;
    }
    if (collected.skipped > 0) {
        err << TerminalName(file) << ": в папке «" << TerminalName(folder)
            << "» оставлены файлы, которые не являются отчётами: " << collected.skipped << '\n';
        whole = false;
    }
    return whole;
}

}  // namespace

int RunCollect(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> files;
    bool optionsEnded = false;
    // args[0] is the command's own name.
    for (size_t index = 1; index < args.size(); ++index) {
        const std::string& arg = args[index];
        // Arguments act in the order given: `--help --bad` shows the help, while `--bad --help`
        // has already returned a usage error.
        if (!optionsEnded && (arg == "--help" || arg == "-h")) {
            out << kCollectHelp;
            return kExitSuccess;
        }
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            // The size test lets "-" alone through as a file name; after "--" a name such as
            // "-a.dat" gets through too.
            return UsageError(err, "неизвестный параметр «" + arg + "»");
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty()) {
        return UsageError(err, "не указаны файлы");
    }
    int status = kExitSuccess;
    // A failed file does not stop the later ones, and a later success does not reset the status.
    for (const std::string& file : files) {
        if (!CollectOne(file, out, err)) {
            status = kExitProblemsFound;
        }
    }
    return status;
}

}  // namespace radix::tool
