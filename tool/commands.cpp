// The commands of radix-tool: parsing the command line, checking work files, gathering results.
#include "commands.h"

#include <algorithm>
#include <array>
#include <optional>

#include "collect_command.h"
#include "core/files/file_failure.h"
#include "core/report/report_folder.h"
#include "core/results/report_folder_reading.h"
#include "core/results/result_cells.h"
#include "core/results/result_file.h"
#include "core/text/cp1251.h"
#include "core/text/csv.h"
#include "core/text/terminal_name.h"
#include "result_table.h"
#include "share_command.h"
#include "variant_command.h"
#include "work_summary.h"

#ifndef RADIX_VERSION
// The value must be a string literal, because RunTool joins it to the neighbouring literals at
// compile time.
#define RADIX_VERSION "unknown"
#endif

namespace radix::tool {
namespace {

// Past this many damaged stretches in one file, the rest are counted rather than named.
constexpr std::int64_t kNamedProblemsPerFile = 100;

constexpr const char* kToolHelp =
    "Использование:\n"
    "  radix-tool check ФАЙЛ...\n"
    "  radix-tool collect ФАЙЛ...\n"
    "  radix-tool results [--csv | --csv=excel] ФАЙЛ...\n"
    "  radix-tool share [--prepare] ПАПКА...\n"
    "  radix-tool variant ФАЙЛ N\n"
    "  radix-tool [КОМАНДА] -h | --help\n"
    "  radix-tool -v | --version\n"
    "\n"
    "Командная строка учителя для Radix: проверяет файлы работ и собирает файлы результатов.\n"
    "\n"
    "Команды:\n"
    "  check ФАЙЛ...            показать работу, которую задаёт каждый файл работы,\n"
    "                           или причину, по которой он отвергнут\n"
    "  collect ФАЙЛ...          перенести отчёты из папки отчётов рядом с каждым\n"
    "                           файлом результатов в сам файл\n"
    "  results [--csv | --csv=excel] ФАЙЛ...\n"
    "                           свести отчёты из файлов результатов в одну таблицу\n"
    "  share [--prepare] ПАПКА...\n"
    "                           проверить папку класса: могут ли ученики записывать\n"
    "                           туда отчёты; с --prepare создать файлы результатов\n"
    "  variant ФАЙЛ N           показать задания и ответы варианта N для печати\n"
    "\n"
    "Параметры:\n"
    "  -h, --help     показать эту справку\n"
    "  -v, --version  показать версию\n"
    "\n"
    "Подробнее о команде: radix-tool КОМАНДА --help\n";

constexpr const char* kCheckHelp =
    "Использование: radix-tool check ФАЙЛ...\n"
    "\n"
    "Читает каждый файл работы (*.exm) так же, как программа Radix. Для правильного файла\n"
    "выводит 15 видов заданий с их числом и пределом, наименьшее число верных ответов для\n"
    "оценок 5, 4, 3 и 2, файл результатов, число заданий всего и лучшую оценку, которую\n"
    "может получить ученик. Для отвергнутого файла выводит первую причину, например\n"
    "«строка 12: не число».\n"
    "\n"
    "Код возврата: 0, если все файлы правильные; 1, если хотя бы один отвергнут;\n"
    "2 при неверном вызове.\n";

constexpr const char* kResultsHelp =
    "Использование: radix-tool results [--csv | --csv=excel] ФАЙЛ...\n"
    "\n"
    "Читает по порядку все отчёты из файлов результатов и сводит их в одну таблицу:\n"
    "фамилия, имя, класс, файл работы, число ответов, число верных ответов и оценка;\n"
    "затем считает отчёты и каждую оценку. Повреждённый отчёт называется в потоке ошибок\n"
    "с файлом и строкой и пропускается. Управляющие символы в значениях показываются\n"
    "как \\xHH, в таблице и в CSV (табуляция в CSV остаётся как есть). Читаются только\n"
    "обычные файлы: канал, сокет или устройство отвергается сразу.\n"
    "\n"
    "За отчётами каждого файла идут отчёты из папки отчётов рядом с ним (для result.dat —\n"
    "result.dat.отчёты: так отчёты сохраняются на общей папке сети), по порядку их имён;\n"
    "каждый отчёт показывается один раз. Если есть папка, самого файла может и не быть.\n"
    "\n"
    "Параметры:\n"
    "  --csv        вывести таблицу как CSV по RFC 4180 (UTF-8, запятые, концы строк CR LF),\n"
    "               с заголовком и без подсчётов\n"
    "  --csv=excel  то же в виде, который русский Excel открывает как есть: UTF-8 с меткой\n"
    "               порядка байтов, точка с запятой между полями, концы строк CR LF\n"
    "В CSV значение, которое начинается с «=», «+», «-», «@», табуляции или CR, получает\n"
    "впереди «'», чтобы электронная таблица не приняла его за формулу.\n"
    "\n"
    "Код возврата: 0, если всё прочитано; 1, если файл не удалось прочитать или отчёт\n"
    "пропущен; 2 при неверном вызове.\n";

bool IsHelp(const std::string& arg) {
    return arg == "--help" || arg == "-h";
}

// An empty command means the error concerns the tool itself, so the hint leads to the general
// help. The message can quote an argument as typed, which is why it goes through TerminalName as a
// whole.
int UsageError(std::ostream& err, const std::string& command, const std::string& message) {
    std::string name = command.empty() ? "radix-tool" : "radix-tool " + command;
    err << name << ": " << TerminalName(message) << "\nПодробнее: " << name << " --help\n";
    return kExitUsage;
}

// What ParseArguments found. Without a value in `csv` the plain table is wanted; when `help` is
// set, `files` may be empty.
struct CommandLine {
    std::vector<std::string> files;
    bool help = false;
    std::optional<CsvDialect> csv;
};

// Splits a command's arguments into options and files; "--" ends the options, and "-" alone
// is a file name. Gives nothing, with the message written, for wrong usage.
std::optional<CommandLine> ParseArguments(const std::string& command,
                                          const std::vector<std::string>& args, bool allowCsv,
                                          std::ostream& err) {
    CommandLine line;
    bool optionsEnded = false;
    // The first unknown option is kept rather than reported at once, so that a --help further
    // along can still win.
    std::optional<std::string> unknown;
    for (std::size_t index = 1; index < args.size(); ++index) {
        const std::string& arg = args[index];
        // This test has to come before the one for "--": once the options have ended, everything
        // is a file name, even a second "--". So `-- -- -x` gives the files "--" and "-x". An
        // empty argument also counts as a file name.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            line.files.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (IsHelp(arg)) {
            line.help = true;
        } else if (allowCsv && arg == "--csv") {
            // Each CSV option overwrites the one before, so the last one given decides the
            // dialect.
            line.csv = kRfc4180Csv;
        } else if (allowCsv && arg == "--csv=excel") {
            line.csv = kExcelCsv;
        } else if (!unknown) {
            unknown = arg;
        }
    }
    // Asking for help is never wrong usage.
    if (line.help) {
        return line;
    }
    if (unknown) {
        UsageError(err, command, "неизвестный параметр «" + *unknown + "»");
        return std::nullopt;
    }
    if (line.files.empty()) {
        UsageError(err, command, "не указаны файлы");
        return std::nullopt;
    }
    return line;
}

// Prints the verdict on each file in turn. A rejection is a result of the check, so it goes to
// `out` with the rest; only usage errors go to `err`.
int RunCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::optional<CommandLine> line = ParseArguments("check", args, false, err);
    if (!line) {
        return kExitUsage;
    }
    if (line->help) {
        out << kCheckHelp;
        return kExitSuccess;
    }
    int status = kExitSuccess;
    for (std::size_t index = 0; index < line->files.size(); ++index) {
        const std::string& file = line->files[index];
        WorkFileCheck check = CheckWorkFileNamed(file);
        // The blank line goes between files, so none comes before the first or after the last.
        if (index > 0) {
            out << '\n';
        }
        if (check.valid()) {
            out << TerminalName(file) << ": правильный файл работы\n"
                << DescribeWork(check.definition);
        } else {
            out << TerminalName(file) << ": отвергнут: " << DescribeProblem(check.problem) << '\n';
            status = kExitProblemsFound;
        }
    }
    return status;
}

std::string SkippedLines(const ResultFileProblem& problem) {
    if (problem.firstSkipped == problem.lastSkipped) {
        return "пропущена строка " + std::to_string(problem.firstSkipped);
    }
    return "пропущены строки с " + std::to_string(problem.firstSkipped) + " по " +
           std::to_string(problem.lastSkipped);
}

// Writes each report as it is read, as a table row or a CSV record, and names each damaged
// stretch on the error stream; holds no more than the table's first rows.
// The CSV record of a report, written where the report is parsed.
class CsvRowFormat final : public ResultRowFormat {
public:
    explicit CsvRowFormat(char separator) : separator_(separator) {}
    // A CSV row depends on nothing but its record and the separator, so rows can be formatted from
    // the first record on.
    bool Ready() const override { return true; }
    // WriteCsvRow is given no limit, so this bound is what the room for a row has to be measured
    // by.
    std::size_t MostRowBytes(const ResultRecordView& record) const override {
        return MostCsvRowBytes(record);
    }
    char* WriteRow(const ResultRecordView& record, char* at) const override {
        return WriteCsvRow(record, separator_, at);
    }

private:
    char separator_;
};

// Turns what the reader calls back with into one table or one CSV across all files. The
// constructor writes the CSV header, Read runs once per result file, and Finish must come once at
// the end. Reports arrive either singly through OnRecord or as ready rows through OnRows, and both
// feed the same totals. The totals and the held CSV bytes live across files; the problem counts
// start afresh with each source, the damage flags with each Read.
class ResultsWriter : public ReportFolderVisitor {
public:
    // For a table the comma is only a filler: Read picks `csvFormat_` only when `csv_` is set.
    ResultsWriter(std::optional<CsvDialect> csv, std::ostream& out, std::ostream& err)
        : csv_(csv), out_(out), err_(err), csvFormat_(csv ? csv->separator : ',') {
        if (csv_) {
            if (csv_->byteOrderMark) {
                out_ << kByteOrderMark;
            }
            // The header goes out before any file is opened, so the CSV has one even when no file
            // can be read.
            out_ << CsvRecord(ResultHeader(), csv_->separator);
        } else {
            table_.emplace(out_);
        }
    }

    // Reads one result file and the reports of its report folder; false when either could not
    // be read or a stretch of them was skipped.
    bool Read(const std::string& file) {
        // Only the address is kept, and the callbacks use it to build report paths, so the string
        // must outlive this call.
        file_ = &file;
        StartSource(file);
        // Both flags belong to one call; left set, they would make every later file count as
        // failed.
        unread_ = false;
        damaged_ = false;
        FileFailure failure;
        ResultReading reading;
        // The two formats are of unrelated pointer types, so the conditional needs one side cast
        // to the base. `table_` holds a value here because the constructor fills it whenever
        // `csv_` is empty.
        reading.format = csv_ ? static_cast<const ResultRowFormat*>(&csvFormat_) : &*table_;
        reading.segmentSize = 1024 * 1024;
        bool read = ReadResultFileAndReports(HostPath(file), *this, failure, reading);
        // Closes whichever source came last: the result file itself, or the last report file that
        // StartReportFile opened.
        EndSource();
        if (!read) {
            err_ << TerminalName(file)
                 << ": не удалось прочитать: " << Cp1251ToUtf8(FileFailureReason(failure)) << '\n';
        }
        // `read` alone is not enough: an unreadable report or a skipped stretch is known only from
        // the flags the callbacks set.
        return read && !unread_ && !damaged_;
    }

    void StartReportFile(const std::string& name) override {
        // The old source must be closed first, since its summary needs the name and counts that
        // StartSource replaces.
        EndSource();
        StartSource(ReportPath(name));
    }

    void OnUnreadReport(const std::string& name, const FileFailure& failure) override {
        unread_ = true;
        // An empty name stands for the report folder itself, so the folder's path is shown instead
        // of a report's.
        err_ << TerminalName(name.empty() ? ReportFolderOf(HostPath(*file_)).bytes()
                                          : ReportPath(name))
             << ": не удалось прочитать: " << Cp1251ToUtf8(FileFailureReason(failure)) << '\n';
    }

    void OnRecord(const ResultRecordView& record) override {
        ++runs_;
        // The grade is used directly as an index into six slots, so a record must carry a grade
        // from 0 to 5. A grade 0 would count among the reports but get no line of its own in
        // Finish.
        ++gradeCounts_[static_cast<std::size_t>(record.grade)];
        if (csv_) {
            const std::size_t most = MostCsvRowBytes(record);
            // The buffer keeps its size, so that making room never clears bytes about to be
            // written.
            if (used_ + most > line_.size()) {
                // The first record always comes here, as `line_` starts empty; the flush then
                // writes nothing and the buffer grows to 65536 + 4096 = 69632 bytes. Later `used_`
                // stays below 65536 between records, so at least 4097 bytes are free and only a
                // row with a larger bound comes back. Flushing first puts `used_` at 0, so the new
                // size is sure to hold the row.
                FlushCsv();
                line_.resize(std::max<std::size_t>(most, kCsvFlushSize + 4096));
            }
            // WriteCsvRow returns the position after its last byte, so `used_` grows by the row's
            // real length and not by the bound.
            used_ = static_cast<std::size_t>(
                WriteCsvRow(record, csv_->separator, line_.data() + used_) - line_.data());
            if (used_ >= kCsvFlushSize) {
                FlushCsv();
            }
        } else {
            table_->Add(record);
        }
    }

    // Takes rows that are already formatted. No record is seen one by one here, so the number of
    // reports is the sum of the grade counts: 1, 2 and 3 reports of three grades add 6 to `runs_`.
    void OnRows(std::string_view rows, const ResultGradeCounts& grades) override {
        for (std::size_t grade = 0; grade < grades.size(); ++grade) {
            runs_ += grades[grade];
            gradeCounts_[grade] += grades[grade];
        }
        if (csv_) {
            // Records from OnRecord may still be held in `line_`; they came earlier, so they must
            // go out before these rows or the file order is lost.
            FlushCsv();
            out_.write(rows.data(), static_cast<std::streamsize>(rows.size()));
        } else {
            table_->AddRows(rows);
        }
    }

    void OnProblem(const ResultFileProblem& problem) override {
        // Set before the limit is tested, so a stretch that is only counted still makes Read
        // return false.
        damaged_ = true;
        if (++problemsInFile_ > kNamedProblemsPerFile) {
            linesUnnamed_ += problem.lastSkipped - problem.firstSkipped + 1;
            return;
        }
        err_ << TerminalName(source_) << ": строка " << problem.line << ": "
             << Cp1251ToUtf8(problem.reason) << "; " << SkippedLines(problem) << '\n';
    }

    // Must follow the last Read. A CSV ends with its last record, so that a program reading it
    // meets no totals; for a table the totals come after table_->Finish so that they stand below
    // the rows.
    void Finish() {
        if (csv_) {
            FlushCsv();
            return;
        }
        table_->Finish();
        out_ << "\nотчётов: " << runs_ << '\n';
        for (int grade = 5; grade >= 1; --grade) {
            out_ << "оценка " << grade << ": " << gradeCounts_[static_cast<std::size_t>(grade)]
                 << '\n';
        }
    }

private:
    static constexpr std::size_t kCsvFlushSize = 64 * 1024;

    // Needs `file_`, so it may be called only once Read has set it.
    std::string ReportPath(const std::string& name) const {
        return ReportFolderOf(HostPath(*file_)).bytes() + "/" + name;
    }

    // Damaged stretches are named for the file they are in, a result file or a report's file.
    void StartSource(std::string source) {
        source_ = std::move(source);
        problemsInFile_ = 0;
        linesUnnamed_ = 0;
    }
    // Sums up the stretches past the limit: after 130 of them, 100 have been named and this line
    // reports 30 more. It leaves the counts as they are, so a StartSource has to come before the
    // next problem.
    void EndSource() {
        if (problemsInFile_ > kNamedProblemsPerFile) {
            err_ << TerminalName(source_)
                 << ": и ещё повреждённых мест: " << problemsInFile_ - kNamedProblemsPerFile
                 << ", пропущено строк: " << linesUnnamed_ << '\n';
        }
    }

    void FlushCsv() {
        // Bytes past `used_` are leftovers of earlier rows, so the size of `line_` must not be
        // taken for the amount to write.
        out_.write(line_.data(), static_cast<std::streamsize>(used_));
        used_ = 0;
    }

    std::optional<CsvDialect> csv_;
    std::ostream& out_;
    std::ostream& err_;
    CsvRowFormat csvFormat_;
    // Holds a value exactly when `csv_` does not; the branches on `csv_` rely on this when they
    // use it unchecked.
    std::optional<ResultTable> table_;
    std::string line_;  // CSV records not yet given to `out_`, `used_` bytes of it
    std::size_t used_ = 0;
    const std::string* file_ = nullptr;
    std::string source_;
    bool unread_ = false;
    bool damaged_ = false;
    std::int64_t problemsInFile_ = 0;
    std::int64_t linesUnnamed_ = 0;
    std::int64_t runs_ = 0;
    // Indexed by grade, 0 to 5.
    std::array<std::int64_t, 6> gradeCounts_{};
};

int RunResults(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::optional<CommandLine> line = ParseArguments("results", args, true, err);
    if (!line) {
        return kExitUsage;
    }
    if (line->help) {
        out << kResultsHelp;
        return kExitSuccess;
    }
    int status = kExitSuccess;
    // One writer serves all files, which is what gives a single header and common totals.
    ResultsWriter writer(line->csv, out, err);
    for (const std::string& file : line->files) {
        if (!writer.Read(file)) {
            status = kExitProblemsFound;
        }
    }
    // Runs even after a failed file; without it the last CSV records, up to 64 KiB of them, would
    // never reach `out`.
    writer.Finish();
    return status;
}

}  // namespace

// Chooses the command by the first argument alone, so `check --help` reaches the help of check and
// not the general one. Commands get the whole list, their own name included, which is why their
// parsers start at index 1.
int RunTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        return UsageError(err, "", "не указана команда");
    }
    const std::string& command = args[0];
    if (IsHelp(command)) {
        out << kToolHelp;
        return kExitSuccess;
    }
    if (command == "-v" || command == "--version") {
        out << "radix-tool (Radix) " RADIX_VERSION "\n";
        return kExitSuccess;
    }
    if (command == "check") {
        return RunCheck(args, out, err);
    }
    if (command == "collect") {
        return RunCollect(args, out, err);
    }
    if (command == "results") {
        return RunResults(args, out, err);
    }
    if (command == "share") {
        return RunShare(args, out, err);
    }
    if (command == "variant") {
        return RunVariant(args, out, err);
    }
    // No command starts with a dash, so this choice affects only the wording; the exit status is
    // the same.
    if (command.starts_with("-")) {
        return UsageError(err, "", "неизвестный параметр «" + command + "»");
    }
    return UsageError(err, "", "неизвестная команда «" + command + "»");
}

}  // namespace radix::tool
