#include "commands.h"

#include <array>
#include <optional>

#include "core/cp1251.h"
#include "core/file_failure.h"
#include "core/result_file.h"
#include "csv.h"
#include "text_table.h"
#include "work_summary.h"

namespace radix::tool {
namespace {

constexpr const char* kToolHelp =
    "Usage: radix-tool COMMAND [OPTION]... FILE...\n"
    "\n"
    "The teacher's command line for Radix: checks work files and gathers result files.\n"
    "\n"
    "Commands:\n"
    "  check FILE...            show the work each work file sets, or why it is rejected\n"
    "  results [--csv] FILE...  gather the reports in result files into one table\n"
    "\n"
    "Run 'radix-tool COMMAND --help' for the details of a command.\n";

constexpr const char* kCheckHelp =
    "Usage: radix-tool check FILE...\n"
    "\n"
    "Reads each work file (*.exm) as the Radix program reads it. For a valid file prints the\n"
    "15 task kinds with their count and bound, the fewest correct answers for the grades 5,\n"
    "4, 3 and 2, the result file, the number of tasks in all and the largest grade a student\n"
    "can reach. For a rejected file prints the first reason, such as \"line 12: not a number\".\n"
    "\n"
    "Exit status: 0 when every file is valid, 1 when one is not, 2 for wrong usage.\n";

constexpr const char* kResultsHelp =
    "Usage: radix-tool results [--csv] FILE...\n"
    "\n"
    "Reads every report in the result files, in order, into one table: surname, first name,\n"
    "class, work file, answered, correct and grade; then counts the runs and each grade.\n"
    "A damaged report is named on standard error with its file and line, and skipped.\n"
    "\n"
    "Options:\n"
    "  --csv  write the table as CSV (RFC 4180: UTF-8, CR LF line ends) with a header row\n"
    "         and without the counts\n"
    "\n"
    "Exit status: 0 when everything was read, 1 when a file could not be read or a report\n"
    "was skipped, 2 for wrong usage.\n";

bool IsHelp(const std::string& arg) {
    return arg == "--help" || arg == "-h";
}

int UsageError(std::ostream& err, const std::string& command, const std::string& message) {
    std::string name = command.empty() ? "radix-tool" : "radix-tool " + command;
    err << name << ": " << message << "\nTry '" << name << " --help'.\n";
    return kExitUsage;
}

struct CommandLine {
    std::vector<std::string> files;
    bool help = false;
    bool csv = false;
};

// Splits a command's arguments into options and files; "--" ends the options, and "-" alone
// is a file name. Gives nothing, with the message written, for wrong usage.
std::optional<CommandLine> ParseArguments(const std::string& command,
                                          const std::vector<std::string>& args, bool allowCsv,
                                          std::ostream& err) {
    CommandLine line;
    bool optionsEnded = false;
    std::optional<std::string> unknown;
    for (std::size_t index = 1; index < args.size(); ++index) {
        const std::string& arg = args[index];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            line.files.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (IsHelp(arg)) {
            line.help = true;
        } else if (allowCsv && arg == "--csv") {
            line.csv = true;
        } else if (!unknown) {
            unknown = arg;
        }
    }
    // Asking for help is never wrong usage.
    if (line.help) {
        return line;
    }
    if (unknown) {
        UsageError(err, command, "unknown option '" + *unknown + "'");
        return std::nullopt;
    }
    if (line.files.empty()) {
        UsageError(err, command, "no files given");
        return std::nullopt;
    }
    return line;
}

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
        if (index > 0) {
            out << '\n';
        }
        if (check.valid()) {
            out << file << ": valid work file\n" << DescribeWork(check.definition);
        } else {
            out << file << ": rejected: " << DescribeProblem(check.problem) << '\n';
            status = kExitProblemsFound;
        }
    }
    return status;
}

std::vector<std::string> RecordCells(const ResultRecord& record) {
    return {Cp1251ToUtf8(record.student.surname),
            Cp1251ToUtf8(record.student.firstName),
            Cp1251ToUtf8(record.student.classGroup),
            Cp1251ToUtf8(record.workFileName),
            std::to_string(record.answeredCount),
            std::to_string(record.correctCount),
            std::to_string(record.grade)};
}

std::string SkippedLines(const ResultFileProblem& problem) {
    if (problem.firstSkipped == problem.lastSkipped) {
        return "line " + std::to_string(problem.firstSkipped);
    }
    return "lines " + std::to_string(problem.firstSkipped) + " to " +
           std::to_string(problem.lastSkipped);
}

const std::vector<std::string>& ResultHeader() {
    static const std::vector<std::string> header = {"Surname",  "First name", "Class", "Work file",
                                                    "Answered", "Correct",    "Grade"};
    return header;
}

void WriteResultTable(const std::vector<ResultRecord>& records, std::ostream& out) {
    std::vector<std::vector<std::string>> rows;
    std::array<int, 6> gradeCounts{};
    for (const ResultRecord& record : records) {
        rows.push_back(RecordCells(record));
        ++gradeCounts[static_cast<std::size_t>(record.grade)];
    }
    out << FormatTextTable(ResultHeader(),
                           {Align::Left, Align::Left, Align::Left, Align::Left, Align::Right,
                            Align::Right, Align::Right},
                           rows);
    out << "\nruns: " << records.size() << '\n';
    for (int grade = 5; grade >= 1; --grade) {
        out << "grade " << grade << ": " << gradeCounts[static_cast<std::size_t>(grade)] << '\n';
    }
}

int RunResults(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::optional<CommandLine> line = ParseArguments("results", args, true, err);
    if (!line) {
        return kExitUsage;
    }
    if (line->help) {
        out << kResultsHelp;
        return kExitSuccess;
    }
    // Gathers every record; damaged stretches are named on `err` as they are found.
    class Gatherer : public ResultFileVisitor {
    public:
        Gatherer(std::vector<ResultRecord>& records, std::ostream& err)
            : records_(records), err_(err) {}
        void OnRecord(const ResultRecord& record) override { records_.push_back(record); }
        void OnProblem(const ResultFileProblem& problem) override {
            err_ << file << ": line " << problem.line << ": " << Cp1251ToUtf8(problem.reason)
                 << "; " << SkippedLines(problem) << " skipped\n";
            problems = true;
        }
        std::string file;
        bool problems = false;

    private:
        std::vector<ResultRecord>& records_;
        std::ostream& err_;
    };
    int status = kExitSuccess;
    std::vector<ResultRecord> records;
    Gatherer gatherer(records, err);
    for (const std::string& file : line->files) {
        gatherer.file = file;
        FileFailure failure;
        if (!ReadResultFile(HostPath(file), gatherer, failure)) {
            err << file << ": cannot read: " << Cp1251ToUtf8(FileFailureReason(failure)) << '\n';
            status = kExitProblemsFound;
        }
    }
    if (gatherer.problems) {
        status = kExitProblemsFound;
    }
    if (line->csv) {
        out << CsvRecord(ResultHeader());
        for (const ResultRecord& record : records) {
            out << CsvRecord(RecordCells(record));
        }
    } else {
        WriteResultTable(records, out);
    }
    return status;
}

}  // namespace

int RunTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        return UsageError(err, "", "no command given");
    }
    const std::string& command = args[0];
    if (IsHelp(command)) {
        out << kToolHelp;
        return kExitSuccess;
    }
    if (command == "check") {
        return RunCheck(args, out, err);
    }
    if (command == "results") {
        return RunResults(args, out, err);
    }
    if (command.starts_with("-")) {
        return UsageError(err, "", "unknown option '" + command + "'");
    }
    return UsageError(err, "", "unknown command '" + command + "'");
}

}  // namespace radix::tool
