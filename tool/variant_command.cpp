/*
 * Prints one numbered variant of a work file as tab-separated lines, one per task. Arguments are
 * sorted into options and operands first, then the number is parsed, and only then is the work
 * file read, so a malformed call is reported without opening it. The listing goes to out and
 * complaints go to err, with one status for a wrong call and another for a work that can't be
 * printed.
 */
#include "variant_command.h"

#include <charconv>

#include "commands.h"
#include "core/text/cp1251.h"
#include "core/text/terminal_name.h"
#include "core/work/paper_variant.h"
#include "work_summary.h"

namespace radix::tool {
namespace {

// The range is spelled out here, while the check uses kMostVariantNumber: change both together.
constexpr const char* kVariantHelp =
    "Использование: radix-tool variant ФАЙЛ N\n"
    "\n"
    "Выводит вариант N (от 1 до 999999) работы из файла работы (*.exm) — те же задания,\n"
    "что в варианте N, напечатанном программой Radix: по строке на задание, поля через\n"
    "табуляцию: номер задания, вид задания (1–15), формулировка, числа задания (два числа\n"
    "через пробел), верный ответ. Так ответ на потерянный лист ключа можно найти в\n"
    "терминале. Вариант определяется только числами файла работы и номером N.\n"
    "\n"
    "Код возврата: 0, если вариант выведен; 1, если файл работы отвергнут;\n"
    "2 при неверном вызове.\n";

// The message may quote an argument as typed, so it passes through TerminalName first.
int UsageError(std::ostream& err, const std::string& message) {
    err << "radix-tool variant: " << TerminalName(message)
        << "\nПодробнее: radix-tool variant --help\n";
    return kExitUsage;
}

}  // namespace

int RunVariant(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (size_t index = 1; index < args.size(); ++index) {
        const std::string& arg = args[index];
        if (!optionsEnded && (arg == "--help" || arg == "-h")) {
            out << kVariantHelp;
            return kExitSuccess;
        }
        // After "--" even "-a.exm" is an operand; a lone "-" is one anyway.
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            return UsageError(err, "неизвестный параметр «" + arg + "»");
        } else {
            operands.push_back(arg);
        }
    }
    if (operands.size() != 2) {
        return UsageError(err, operands.size() < 2 ? "нужны файл работы и номер варианта"
                                                   : "лишний параметр «" + operands[2] + "»");
    }
    const std::string& number = operands[1];
    std::int64_t variant = 0;
    const auto [end, problem] =
        std::from_chars(number.data(), number.data() + number.size(), variant);
    // Parsing stops at the first character that doesn't fit: "12x" gives 12 with end at the "x",
    // so end must be compared too. Empty or overflowing text sets problem.
    if (problem != std::errc() || end != number.data() + number.size() || variant < 1 ||
        variant > kMostVariantNumber) {
        return UsageError(err, "номер варианта «" + number + "» — не число от 1 до " +
                                   std::to_string(kMostVariantNumber));
    }
    const WorkFileCheck check = CheckWorkFileNamed(operands[0]);
    if (!check.valid()) {
        err << TerminalName(operands[0]) << ": отвергнут: " << DescribeProblem(check.problem)
            << '\n';
        return kExitProblemsFound;
    }
    // The 64-bit count is checked before MakeVariant builds the list.
    if (VariantTaskCount(check.definition) > kMostTasksPerVariant) {
        err << TerminalName(operands[0]) << ": в работе больше " << kMostTasksPerVariant
            << " заданий, такой вариант не печатается\n";
        return kExitProblemsFound;
    }
    const std::vector<Task> tasks = MakeVariant(check.definition, variant);
    if (tasks.empty()) {
        err << TerminalName(operands[0]) << ": в работе нет заданий\n";
    }
    for (size_t i = 0; i < tasks.size(); ++i) {
        const Task& task = tasks[i];
        // Both operands share one field, split by a blank, so a line has five fields with or
        // without a second operand.
        out << i + 1 << '\t' << static_cast<int>(task.kind) << '\t'
            << Cp1251ToUtf8(task.instruction) << '\t' << task.firstOperand
            << (task.hasSecondOperand ? " " + task.secondOperand : "") << '\t'
            << task.expectedAnswer << '\n';
    }
    return kExitSuccess;
}

}  // namespace radix::tool
