// The program's options, read with QCommandLineParser; its texts are Russian through the Qt
// translations, which must be loaded before.
#include "ui/start/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <limits>
#include <optional>

#include "core/work/paper_variant.h"

namespace radix::ui {
namespace {

/// An option that picks the mode, and how many files it takes at most.
struct ModeOption {
    StartMode mode;
    const char* name;
    const char* description;
    // One file more makes the command line fail.
    int mostFiles;
};

// One row for each option that picks a mode.
const ModeOption kModeOptions[] = {
    {StartMode::Administration, "admin",
     "Открыть окно администрирования, с работой ФАЙЛ, если он указан.", 1},
    {StartMode::Results, "results",
     "Открыть окно результатов с файлами результатов ФАЙЛ (одним или несколькими).",
     std::numeric_limits<int>::max()},
};

// The exit status of the requests that Failure builds.
constexpr int kUsageStatus = 2;
// Limits --count only; the length of a class list is not checked against it here. The help for
// --count spells out the same 500, so the two change together.
constexpr int kMostVariantsAsked = 500;

/// Finds which argument a parsed value came from, to give its bytes and not its decoded text
/// (a name that is not UTF-8 would not survive the text).
class ArgumentSource {
public:
    // Only a reference to the arguments is kept, so they must outlive this object. Each argument
    // gets one text at the same index, which lets BytesOf go from a matching text back to the
    // bytes.
    explicit ArgumentSource(const std::vector<std::string>& arguments) : arguments_(arguments) {
        for (const std::string& argument : arguments_) {
            texts_ << QString::fromLocal8Bit(argument);
        }
    }

    QStringList texts() const { return texts_; }

    /// The bytes of a value: a whole argument, or what follows "=" in "--option=value".
    HostPath BytesOf(const QString& value) {
        // The search goes on from the last match, so values asked for in command line order each
        // get their own argument, even when two different names decode to the same text. For
        // "radix --results a b", "a" is found at index 2, and the search for "b" starts at 3.
        for (size_t i = next_; i < arguments_.size(); ++i) {
            const QString& text = texts_[static_cast<qsizetype>(i)];
            // Index 0 is the program's name and must not be taken for a value.
            if (i > 0 && text == value) {
                next_ = i + 1;
                return HostPath(arguments_[i]);
            }
            const qsizetype equals = text.indexOf('=');
            if (i > 0 && text.startsWith('-') && equals > 0 && text.mid(equals + 1) == value) {
                next_ = i + 1;
                // The bytes are cut at their own "=" and not at the position found in the text: a
                // Cyrillic letter before it is one character in the text but two bytes in UTF-8.
                return HostPath(arguments_[i].substr(arguments_[i].find('=') + 1));
            }
        }
        // With no argument matching, the value is encoded back from its text, which gives the
        // original bytes only if decoding lost nothing.
        return HostPath(value.toLocal8Bit().toStdString());
    }

private:
    const std::vector<std::string>& arguments_;
    QStringList texts_;
    // Moves only forward, so a value that stands before the last match is not found again; values
    // wanted out of order need a new object.
    size_t next_ = 0;
};

// Builds the answer to wrong usage without printing it: a line such as "radix: reason" and a
// second one pointing to --help. RunProgram writes the text out and returns the status.
CommandLineRequest Failure(const QString& program, const QString& reason) {
    CommandLineRequest request;
    request.action = CommandLineRequest::Action::Fail;
    request.exitStatus = kUsageStatus;
    request.text = program + QStringLiteral(": ") + reason + QStringLiteral("\n") +
                   QStringLiteral("Подробнее: %1 --help\n").arg(program);
    return request;
}

// Qt's help with its one usage line replaced by the forms the manual page gives, under the
// program's installed name.
QString HelpText(const QString& qtHelp) {
    // Written by hand: a new option shows up by itself in Qt's list below, but here only when it
    // is added.
    static const QString kSynopsis = QStringLiteral(
        "Использование:\n"
        "  radix [ФАЙЛ]\n"
        "  radix --admin [ФАЙЛ]\n"
        "  radix --results [ФАЙЛ...]\n"
        "  radix --variants ФАЙЛ (--count N | --students СПИСОК) [--first K] [--title ТЕКСТ]\n"
        "        [--no-key | --key-file ФАЙЛ] [--solutions] [--two-up] --pdf ФАЙЛ\n"
        "  radix -h | --help | -v | --version\n"
        "\n");
    // Everything up to the first line break of Qt's text is dropped. If there were no line break,
    // indexOf would give -1 and the whole text would stay.
    return kSynopsis + qtHelp.mid(qtHelp.indexOf(QLatin1Char('\n')) + 1);
}

// A whole number from `least` to `most`, or nothing.
std::optional<std::int64_t> WholeNumber(const QString& text, std::int64_t least,
                                        std::int64_t most) {
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    // toLongLong itself accepts spaces around the number and a leading plus, so these are refused
    // separately: "12" passes, "+12" and " 12" do not. A number too big for 64 bits leaves `ok`
    // false.
    if (!ok || text.trimmed() != text || text.startsWith('+') || value < least || value > most) {
        return std::nullopt;
    }
    return value;
}

// Checks the options that go with --variants and returns at the first one that is wrong, so a
// command line with several mistakes reports one of them. The request is filled in only after all
// the checks have passed.
CommandLineRequest ReadVariantsRequest(
    const QString& program, const QCommandLineParser& parser,
    const std::vector<std::string>& arguments, const QCommandLineOption& variants,
    const QCommandLineOption& count, const QCommandLineOption& first,
    const QCommandLineOption& noKey, const QCommandLineOption& solutions,
    const QCommandLineOption& pdf, const QCommandLineOption& title,
    const QCommandLineOption& keyFile, const QCommandLineOption& students,
    const QCommandLineOption& twoUp) {
    for (const ModeOption& mode : kModeOptions) {
        if (parser.isSet(QString::fromLatin1(mode.name))) {
            return Failure(program, QStringLiteral("режимы работы можно выбрать только один"));
        }
    }
    // The work file is the value of --variants itself, so a bare file name has no place here.
    if (!parser.positionalArguments().isEmpty()) {
        return Failure(
            program,
            QStringLiteral("лишний параметр: \"%1\"").arg(parser.positionalArguments().first()));
    }
    // Either option is enough, and both may be given together.
    if (!parser.isSet(count) && !parser.isSet(students)) {
        return Failure(program, QStringLiteral("не указано число вариантов (--count)"));
    }
    // "--students=" counts as set although its value is empty, hence a check of the value besides
    // isSet.
    if (parser.isSet(students) && parser.value(students).isEmpty()) {
        return Failure(program, QStringLiteral("не указан файл списка класса (--students)"));
    }
    if (parser.isSet(keyFile) && parser.value(keyFile).isEmpty()) {
        return Failure(program, QStringLiteral("не указан файл ключа (--key-file)"));
    }
    if (parser.isSet(keyFile) && parser.isSet(noKey)) {
        return Failure(program, QStringLiteral("--key-file не сочетается с --no-key"));
    }
    if (!parser.isSet(pdf) || parser.value(pdf).isEmpty()) {
        return Failure(program, QStringLiteral("не указан файл PDF (--pdf)"));
    }
    // The caller comes here only when --variants is set, so just its value is left to check.
    if (parser.value(variants).isEmpty()) {
        return Failure(program, QStringLiteral("пустое имя файла"));
    }
    // With a class list alone the count is the list's, known once the file is read.
    const std::optional<std::int64_t> howMany =
        parser.isSet(count) ? WholeNumber(parser.value(count), 1, kMostVariantsAsked)
                            : std::optional<std::int64_t>(0);
    // A 0 gets past this check only when --count is absent, so in the finished request it means
    // that a class list alone was given.
    if (!howMany) {
        return Failure(program, QStringLiteral("число вариантов \"%1\" не от 1 до %2")
                                    .arg(parser.value(count))
                                    .arg(kMostVariantsAsked));
    }
    std::optional<std::int64_t> from = std::int64_t{1};
    if (parser.isSet(first)) {
        from = WholeNumber(parser.value(first), 1, kMostVariantNumber);
        if (!from) {
            return Failure(program, QStringLiteral("номер первого варианта \"%1\" не от 1 до %2")
                                        .arg(parser.value(first))
                                        .arg(kMostVariantNumber));
        }
    }
    // The last number is first + count - 1: five variants from 10 end at 14. A count of 0 is taken
    // as 1, so that the first number itself is tested.
    if (*from + std::max<std::int64_t>(*howMany, 1) - 1 > kMostVariantNumber) {
        // Only a count of 2 or more gets here, because the first number alone is already within
        // the limit; the message can therefore use the count as it is.
        return Failure(program, QStringLiteral("последний вариант %1 больше %2: номера вариантов "
                                               "от 1 до %2")
                                    .arg(*from + *howMany - 1)
                                    .arg(kMostVariantNumber));
    }
    if (parser.isSet(noKey) && parser.isSet(solutions)) {
        return Failure(program, QStringLiteral("решения печатаются только в ключе: --solutions "
                                               "не сочетается с --no-key"));
    }
    CommandLineRequest request;
    request.action = CommandLineRequest::Action::WriteVariants;
    // Each found afresh: the two may stand in either order.
    request.variants.work = ArgumentSource(arguments).BytesOf(parser.value(variants));
    // With "radix --pdf a.pdf --variants b.exm" a shared source would find b.exm at index 4 and
    // then miss a.pdf at index 2, falling back to its decoded text.
    request.variants.pdf = ArgumentSource(arguments).BytesOf(parser.value(pdf));
    request.variants.count = static_cast<int>(*howMany);
    request.variants.first = *from;
    request.variants.key = !parser.isSet(noKey);
    request.variants.solutions = parser.isSet(solutions);
    // Empty when --title is absent, the same as for an empty title. It stays decoded text, as it
    // is not a file name whose bytes matter.
    request.variants.title = parser.value(title);
    if (parser.isSet(keyFile)) {
        request.variants.keyFile = ArgumentSource(arguments).BytesOf(parser.value(keyFile));
    }
    if (parser.isSet(students)) {
        request.variants.students = ArgumentSource(arguments).BytesOf(parser.value(students));
    }
    request.variants.twoUp = parser.isSet(twoUp);
    return request;
}

}  // namespace

// Looks for a single dash followed by at least two characters: "-platform" counts, while "-h", "-"
// and "--admin" do not. RunProgram uses it to put off a failure until the windowing application
// has taken its own options out.
bool MayHoldToolkitOptions(const std::vector<std::string>& arguments) {
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // What follows "--" is file names, even when it starts with a dash.
        if (argument == "--") {
            return false;
        }
        if (argument.size() > 2 && argument[0] == '-' && argument[1] != '-') {
            return true;
        }
    }
    return false;
}

// Copies the bytes undecoded, so later changes to argv, from which QApplication removes its own
// options, do not reach the result.
std::vector<std::string> ArgumentBytes(int argc, char* argv[]) {
    return std::vector<std::string>(argv, argv + argc);
}

// Turns the arguments into one request and leaves acting on it to the caller. The order of the
// steps decides what wins: parse errors first, then help and version, then --variants, and the
// window modes last. The application object must exist with its version set, since the version
// text is taken from it.
CommandLineRequest ReadCommandLine(const std::vector<std::string>& arguments) {
    ArgumentSource source(arguments);
    // "/usr/bin/radix" gives "radix", which then opens the error messages and the version line.
    const QString program =
        arguments.empty() ? QStringLiteral("radix") : QFileInfo(source.texts().first()).fileName();

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Системы счисления: перевод и вычисления.\n"
                       "Без параметров программа спрашивает режим работы; с файлом "
                       "проверочной работы сразу начинает её выполнение."));
    // Qt's own help option also lists --help-all, which adds Qt's options that nobody at a
    // lesson needs; it is still taken, as --help.
    const QCommandLineOption help(
        {QStringLiteral("h"), QStringLiteral("help")},
        QCoreApplication::translate("QCommandLineParser", "Displays help on commandline options."));
    QCommandLineOption helpAll(QStringLiteral("help-all"));
    helpAll.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(help);
    parser.addOption(helpAll);
    const QCommandLineOption version = parser.addVersionOption();
    std::vector<QCommandLineOption> modeOptions;
    for (const ModeOption& mode : kModeOptions) {
        // Added in the order of kModeOptions, because the mode is later read from the row with the
        // same index.
        modeOptions.emplace_back(QString::fromLatin1(mode.name),
                                 QString::fromUtf8(mode.description));
        parser.addOption(modeOptions.back());
    }
    const QCommandLineOption variants(
        QStringLiteral("variants"),
        QStringLiteral("Записать варианты работы ФАЙЛ для печати в PDF, не открывая окон "
                       "(вместе с --count и --pdf)."),
        QStringLiteral("ФАЙЛ"));
    const QCommandLineOption count(QStringLiteral("count"),
                                   QStringLiteral("Число вариантов, от 1 до 500."),
                                   QStringLiteral("N"));
    const QCommandLineOption first(QStringLiteral("first"),
                                   QStringLiteral("Номер первого варианта (по умолчанию 1)."),
                                   QStringLiteral("K"));
    const QCommandLineOption noKey(QStringLiteral("no-key"),
                                   QStringLiteral("Без ключа с ответами после вариантов."));
    const QCommandLineOption solutions(QStringLiteral("solutions"),
                                       QStringLiteral("Ключ с решениями заданий."));
    const QCommandLineOption pdf(QStringLiteral("pdf"),
                                 QStringLiteral("Файл PDF, в который записать варианты."),
                                 QStringLiteral("ФАЙЛ"));
    const QCommandLineOption title(QStringLiteral("title"),
                                   QStringLiteral("Заголовок каждого листа (по умолчанию имя "
                                                  "файла работы)."),
                                   QStringLiteral("ТЕКСТ"));
    const QCommandLineOption keyFile(QStringLiteral("key-file"),
                                     QStringLiteral("Записать ключ в отдельный файл PDF."),
                                     QStringLiteral("ФАЙЛ"));
    const QCommandLineOption students(
        QStringLiteral("students"),
        QStringLiteral("Список класса: текстовый файл (UTF-8, «Фамилия Имя» в строке) или файл "
                       "результатов; по варианту на ученика."),
        QStringLiteral("СПИСОК"));
    const QCommandLineOption twoUp(
        QStringLiteral("two-up"),
        QStringLiteral("Два варианта на листе A4, если каждый помещается на половине."));
    // The options that make sense only beside --variants. This list both registers them and
    // refuses them when --variants is absent, so a new one belongs here as well as in the call of
    // ReadVariantsRequest.
    const QCommandLineOption variantOptions[] = {count, first,   noKey,    solutions, pdf,
                                                 title, keyFile, students, twoUp};
    parser.addOption(variants);
    for (const QCommandLineOption& option : variantOptions) {
        parser.addOption(option);
    }
    parser.addPositionalArgument(
        QStringLiteral("ФАЙЛ"),
        QStringLiteral("Файл проверочной работы (*.exm); с --results файлы результатов."),
        QStringLiteral("[ФАЙЛ...]"));

    QStringList texts = source.texts();
    // The parser takes the first text for the program's name and needs at least that one.
    if (texts.isEmpty()) {
        texts << program;
    }
    // parse() reports an error by returning false, where process() would print it and end the
    // program; it also leaves acting on --version to the code below.
    if (!parser.parse(texts)) {
        return Failure(program, parser.errorText());
    }
    CommandLineRequest request;
    const bool helpAsked = parser.isSet(help) || parser.isSet(helpAll);
    // Tested before the options are checked against each other, so "--help" is answered even
    // beside options that conflict. An unknown option has already failed above. Help wins when the
    // version is asked for too.
    if (helpAsked || parser.isSet(version)) {
        request.action = CommandLineRequest::Action::Print;
        request.text = helpAsked ? HelpText(parser.helpText())
                                 : program + QStringLiteral(" ") +
                                       QCoreApplication::applicationVersion() + "\n";
        return request;
    }

    if (parser.isSet(variants)) {
        return ReadVariantsRequest(program, parser, arguments, variants, count, first, noKey,
                                   solutions, pdf, title, keyFile, students, twoUp);
    }
    // Without this check a forgotten --variants would open a window and silently ignore options
    // such as --count.
    for (const QCommandLineOption& option : variantOptions) {
        if (parser.isSet(option)) {
            return Failure(program, QStringLiteral("параметр --%1 действует только с --variants")
                                        .arg(option.names().first()));
        }
    }

    // Holds when no mode option is given: one work file at most.
    int mostFiles = 1;
    request.mode = StartMode::Choose;
    for (size_t i = 0; i < modeOptions.size(); ++i) {
        if (!parser.isSet(modeOptions[i])) {
            continue;
        }
        // Choose means that no mode option has been met so far, so a second one ends here. The
        // same option written twice is met once and passes.
        if (request.mode != StartMode::Choose) {
            return Failure(program, QStringLiteral("режимы работы можно выбрать только один"));
        }
        request.mode = kModeOptions[i].mode;
        mostFiles = kModeOptions[i].mostFiles;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > mostFiles) {
        // The index of the first file too many equals the limit: for "radix a.exm b.exm" the limit
        // is 1 and files[1] is b.exm.
        return Failure(program, QStringLiteral("лишний параметр: \"%1\"").arg(files[mostFiles]));
    }
    for (const QString& file : files) {
        if (file.isEmpty()) {
            return Failure(program, QStringLiteral("пустое имя файла"));
        }
        // The parser gives the files in command line order, so one source serves them all, its
        // search moving forward from file to file.
        request.files.push_back(source.BytesOf(file));
    }
    // A file alone is enough to start a student's work; with neither a file nor a mode option the
    // mode stays Choose, and the mode dialog asks.
    if (request.mode == StartMode::Choose && !request.files.empty()) {
        request.mode = StartMode::Student;
    }
    return request;
}

}  // namespace radix::ui
