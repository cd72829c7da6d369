// radix-tool share: whether students can write their reports into a class's folder, what kind
// of file system holds it, and the commands that would put it right.
#include "share_command.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <set>

#include "commands.h"
#include "core/cp1251.h"
#include "core/dot_lock.h"
#include "core/file_failure.h"
#include "core/file_system_kind.h"
#include "core/posix_file.h"
#include "core/result_append.h"
#include "core/result_report.h"
#include "work_summary.h"

namespace radix::tool {
namespace {

// Walks the given folders, prints what it finds as it goes, and keeps the shell commands that
// would mend it for the end. RunShare reads the arguments, then for each folder calls Folder,
// lists the works with WorksIn and hands each one to Work, which leads to ResultFile or Missing.
// Folder leaves its stat result in folderModes_, and the later checks judge a result file against
// it, so Folder has to run first for the folder that holds the file. Problems and commands gather
// in one ShareReport across all folders, and Finish turns them into the closing text and the exit
// status.
constexpr const char* kShareHelp =
    "Использование: radix-tool share [--prepare] ПАПКА...\n"
    "\n"
    "Проверяет папку класса: могут ли ученики создавать в ней файлы, какая это файловая\n"
    "система и действуют ли её блокировки только на одном компьютере. Для каждой работы\n"
    "(*.exm) в папке показывает её файл результатов: есть ли он и могут ли дописывать в него\n"
    "другие пользователи. В конце выводит команды, которые исправят найденное.\n"
    "Без --prepare ничего не меняет.\n"
    "\n"
    "Параметры:\n"
    "  --prepare  создать недостающие файлы результатов с правами, которые дают\n"
    "             дописывать в них всем, кто может писать в папку\n"
    "\n"
    "Код возврата: 0, если менять ничего не нужно; 1, если что-то нужно изменить или\n"
    "прочитать не удалось; 2 при неверном вызове.\n";

// The core's reason text is Windows-1251, while everything printed here is UTF-8.
std::string Reason(int errorNumber) {
    return Cp1251ToUtf8(FileFailureReason(FileFailure::System(errorNumber)));
}

// A name as the shell takes it, whatever it holds.
std::string Quoted(const std::string& name) {
    std::string quoted = "'";
    for (char c : name) {
        // Nothing can be escaped inside single quotes, so a quote in the name closes the string,
        // adds an escaped quote and opens a new string: it's becomes 'it'\''s'. Blanks, $ and line
        // breaks need no treatment between single quotes.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Gives the rights as ls -l shows them, then in octal: a folder with mode 02775 comes out as
// "drwxrwsr-x (2775)".
std::string ModeText(mode_t mode) {
    std::string text = S_ISDIR(mode) ? "d" : "-";
    const char* letters = "rwxrwxrwx";
    for (int bit = 0; bit < 9; ++bit) {
        // The mask moves from the owner's read bit, 0400, down to the others' execute bit, 0001,
        // in step with the letters.
        text += (mode & (0400 >> bit)) != 0 ? letters[bit] : '-';
    }
    // Setgid and sticky share the place of an execute letter, the group's at index 6 and the
    // others' at index 9. A small letter means that execute is set as well, a capital that it is
    // not.
    if ((mode & S_ISGID) != 0) {
        text[6] = (mode & S_IXGRP) != 0 ? 's' : 'S';
    }
    if ((mode & S_ISVTX) != 0) {
        text[9] = (mode & S_IXOTH) != 0 ? 't' : 'T';
    }
    char octal[8];
    std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode & 07777));
    return text + " (" + octal + ")";
}

std::string UserName(uid_t uid) {
    // The result points to storage the library reuses, so the name is copied into a string before
    // the next lookup. An id with no entry is shown as its number.
    const passwd* user = ::getpwuid(uid);
    return user != nullptr ? user->pw_name : std::to_string(uid);
}

std::string GroupName(gid_t gid) {
    // The number given for an unknown group also works in the chgrp command that ResultFile builds
    // from this text.
    const group* found = ::getgrgid(gid);
    return found != nullptr ? found->gr_name : std::to_string(gid);
}

// Who besides the owner may make files in a folder: writing needs the right to pass too.
enum class Writers { OwnerOnly, Group, Everyone };

Writers FolderWriters(mode_t mode) {
    // The widest circle is tested first, and both bits must be there: 0777 gives Everyone, 0775
    // gives Group, 0755 gives OwnerOnly. With 0776 the others may write but not pass, so the
    // answer is Group.
    if ((mode & (S_IWOTH | S_IXOTH)) == (S_IWOTH | S_IXOTH)) {
        return Writers::Everyone;
    }
    if ((mode & (S_IWGRP | S_IXGRP)) == (S_IWGRP | S_IXGRP)) {
        return Writers::Group;
    }
    return Writers::OwnerOnly;
}

// Gathers what one run finds: the lines to show, and the commands that would mend it.
class ShareReport {
public:
    ShareReport(std::ostream& out, bool prepare) : out_(out), prepare_(prepare) {}

    // Checks a folder once, however many works name it.
    void Folder(const std::string& path) {
        // The path is entered before any check, so a folder that fails is not reported or counted
        // a second time either. Paths are compared as spelled, not by the folder they lead to.
        if (!checkedFolders_.insert(path).second) {
            return;
        }
        out_ << "Папка " << path << '\n';
        struct stat info {};
        // stat follows links, so a link to a folder is judged by the folder behind it.
        if (::stat(path.c_str(), &info) != 0) {
            Problem("не удаётся открыть: " + Reason(errno));
            return;
        }
        if (!S_ISDIR(info.st_mode)) {
            Problem("это не папка");
            return;
        }
        FileSystemKind kind = FileSystemKindAt(path);
        out_ << "  файловая система: " << Cp1251ToUtf8(FileSystemKindName(kind)) << '\n';
        if (SharedAcrossMachines(kind)) {
            out_ << "  блокировки fcntl здесь действуют только внутри одного подключения; отчёты\n"
                    "  разных компьютеров разделяет файл блокировки (.lock) рядом с файлом\n"
                    "  результатов, поэтому ученики должны иметь право создавать файлы в папке\n";
        } else {
            out_ << "  блокировки действуют для всех, кто пишет в папку\n";
        }
        out_ << "  права: " << ModeText(info.st_mode) << ", владелец " << UserName(info.st_uid)
             << ", группа " << GroupName(info.st_gid) << '\n';
        // Reached only for a real folder. ResultFile and Missing look the entry up by the same
        // path and must cope with its absence.
        folderModes_[path] = info;
        switch (FolderWriters(info.st_mode)) {
            case Writers::Everyone:
                out_ << "  создавать файлы могут: все пользователи\n";
                break;
            case Writers::Group:
                out_ << "  создавать файлы могут: владелец и группа «" << GroupName(info.st_gid)
                     << "»\n";
                if ((info.st_mode & S_ISGID) == 0) {
                    Problem(
                        "нет бита setgid: новые файлы получат не группу папки, а основную "
                        "группу создавшего их ученика");
                    Fix("chmod g+s " + Quoted(path));
                }
                break;
            case Writers::OwnerOnly:
                out_ << "  создавать файлы может только владелец: ученики могут лишь дописывать в "
                        "файлы, созданные заранее\n";
                // Elsewhere an owner-only folder is no problem in itself, since files made
                // beforehand can still be appended to; Work then judges each of them. On a shared
                // file system the lock file has to be created beside the results each time.
                if (SharedAcrossMachines(kind)) {
                    Problem(
                        "на сетевой папке ученики должны создавать в ней файлы блокировки, "
                        "иначе отчёты разных компьютеров могут затереть друг друга");
                    // The group's name is a placeholder for the reader to fill in, so it is not
                    // quoted. The group is changed before it is given rights, so the former group
                    // does not gain them in between.
                    Fix("chgrp ГРУППА_КЛАССА " + Quoted(path));
                    Fix("chmod g+rwxs " + Quoted(path));
                }
                break;
        }
        // In a sticky folder a file can be removed only by its owner, the folder's owner or root.
        // An owner-only folder is left out, as students create no lock files there.
        if ((info.st_mode & S_ISVTX) != 0 && FolderWriters(info.st_mode) != Writers::OwnerOnly) {
            Problem(
                "стоит бит sticky: ученик не сможет убрать файл блокировки, оставленный "
                "программой другого ученика, которая завершилась аварийно");
            Fix("chmod -t " + Quoted(path));
        }
    }

    // Checks one work of the folder and its result file.
    void Work(const std::string& folder, const std::string& name) {
        // Kept for Missing: the command it suggests must name the folder where the work lies,
        // because --prepare finds result files through the works, even when the results are kept
        // elsewhere.
        classFolder_ = folder;
        const std::string workPath = folder + "/" + name;
        WorkFileCheck check = CheckWorkFileNamed(workPath);
        if (!check.valid()) {
            out_ << "Работа " << name << '\n';
            Problem("файл работы отвергнут: " + DescribeProblem(check.problem));
            return;
        }
        const std::string& resultName = check.definition.resultFileName;
        if (resultName.empty()) {
            out_ << "Работа " << name << '\n';
            Problem("в файле работы не указан файл результатов");
            return;
        }
        // The student's program takes a relative name from the folder of the work it opened.
        std::string resultPath = resultName.front() == '/' ? resultName : folder + "/" + resultName;
        const std::string resultFolder = FolderOf(resultPath);
        // A result file kept in another folder: that folder is the one students write in.
        Folder(resultFolder);
        // Printed after Folder has run, so that the lines about a newly met folder do not fall
        // under this work's heading.
        out_ << "Работа " << name << ": файл результатов " << resultPath << '\n';
        ResultFile(resultFolder, resultPath);
    }

    int Finish() {
        out_ << '\n';
        // Both are tested because either can occur alone. A rejected work is a problem with no
        // command, while a 0664 result file in a 0777 folder gets a command without being called a
        // problem.
        if (fixes_.empty() && problems_ == 0) {
            out_ << "Менять ничего не нужно.\n";
            return kExitSuccess;
        }
        if (!fixes_.empty()) {
            out_ << "Что изменить (команды для владельца папки или администратора):\n";
            for (const std::string& fix : fixes_) {
                out_ << "  " << fix << '\n';
            }
        } else {
            out_ << "Найденное выше нужно исправить вручную.\n";
        }
        return kExitProblemsFound;
    }

    // Counts as well as prints, so a finding with no command still makes Finish return
    // kExitProblemsFound.
    void Problem(const std::string& text) {
        out_ << "  ! " << text << '\n';
        ++problems_;
    }

private:
    void Fix(const std::string& command) {
        // Several works may share one result file, so repeats are dropped. The list keeps the
        // order of finding, which matters where a chgrp must come before its chmod.
        if (std::find(fixes_.begin(), fixes_.end(), command) == fixes_.end()) {
            fixes_.push_back(command);
        }
    }

    void ResultFile(const std::string& folder, const std::string& path) {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) {
            // Only ENOENT shows that the file is missing. After another error, such as a denied
            // search, nothing is known about it, so creating it is not attempted.
            if (errno != ENOENT) {
                Problem("не удаётся открыть: " + Reason(errno));
                return;
            }
            Missing(folder, path);
            return;
        }
        if (!S_ISREG(info.st_mode)) {
            Problem("это не обычный файл: программа не запишет в него отчёт");
            return;
        }
        if (!BeginsAsResultFile(path, info)) {
            Problem(
                "файл не пуст и не является файлом результатов: программа не станет "
                "дописывать в него");
            return;
        }
        out_ << "  есть, права " << ModeText(info.st_mode) << ", владелец " << UserName(info.st_uid)
             << ", группа " << GroupName(info.st_gid) << '\n';
        const bool shared = SharedAcrossMachines(FileSystemKindAt(path));
        bool groupWrites = (info.st_mode & S_IWGRP) != 0,
             othersWrite = (info.st_mode & S_IWOTH) != 0;
        if (othersWrite) {
            out_ << "  дописывать могут: все пользователи\n";
        } else if (groupWrites) {
            out_ << "  дописывать могут: владелец и группа «" << GroupName(info.st_gid) << "»\n";
        } else {
            Problem(
                "дописывать в файл может только владелец: отчёты других учеников уйдут в "
                "их папки документов");
        }
        // Whoever writes must read too: on a share each report is read back before it counts.
        bool othersReadWhoWrite = (!groupWrites || (info.st_mode & S_IRGRP) != 0) &&
                                  (!othersWrite || (info.st_mode & S_IROTH) != 0);
        // A file with mode 0662 fails here, as others may write but not read. Where the file
        // system is not shared this is no problem, though the commands below may still add the
        // read right.
        if (!othersReadWhoWrite && shared) {
            Problem(
                "дописывающие не могут читать файл: на сетевой папке программа проверяет "
                "каждый отчёт чтением и без этого сохраняет его в папку документов ученика");
        }
        auto mode = folderModes_.find(folder);
        if (mode != folderModes_.end()) {
            // The file should admit the same people as its folder. For a folder with mode 2775 and
            // group "class", a file with mode 0644 and group "staff" gets chgrp 'class' and then
            // chmod g+rw. In an owner-only folder it is enough that the group or others can write.
            Writers writers = FolderWriters(mode->second.st_mode);
            if (writers == Writers::Everyone && !(othersWrite && othersReadWhoWrite)) {
                Fix("chmod a+rw " + Quoted(path));
            } else if (writers == Writers::Group &&
                       (!groupWrites || (info.st_mode & S_IRGRP) == 0 ||
                        info.st_gid != mode->second.st_gid)) {
                if (info.st_gid != mode->second.st_gid) {
                    Fix("chgrp " + Quoted(GroupName(mode->second.st_gid)) + " " + Quoted(path));
                }
                Fix("chmod g+rw " + Quoted(path));
            } else if (writers == Writers::OwnerOnly && !othersWrite && !groupWrites) {
                Fix("chmod g+rw " + Quoted(path));
            }
        }
        const std::string lock = FolderOf(path) + "/" + DotLockName(LastComponent(path));
        struct stat lockInfo {};
        // lstat also finds a link whose target is gone. The lock is mentioned but not counted as a
        // problem, since a report may be being written at this moment.
        if (::lstat(lock.c_str(), &lockInfo) == 0) {
            out_ << "  рядом лежит файл блокировки " << lock
                 << ": если сейчас никто не записывает отчёт, его можно удалить (программа сама\n"
                    "  снимает блокировку старше "
                 << kStaleDotLockSeconds << " с)\n";
        }
    }

    void Missing(const std::string& folder, const std::string& path) {
        auto found = folderModes_.find(folder);
        // A folder with no entry counts as one where students cannot create files. Where they can,
        // the base mode passed on is read and write for the owner plus the read bits of the
        // folder: 2770 gives 0640, 0775 gives 0644.
        const bool studentsCreate = found != folderModes_.end() &&
                                    FolderWriters(found->second.st_mode) != Writers::OwnerOnly;
        // Made beforehand where students cannot make it, it is open to every student.
        const mode_t mode =
            studentsCreate
                ? NewResultFileMode(found->second.st_mode, 0600 | (found->second.st_mode & 0044))
                : mode_t{0666};
        if (!prepare_) {
            if (studentsCreate) {
                out_ << "  ещё не создан; первый отчёт создаст его с правами "
                     << ModeText(S_IFREG | mode) << '\n';
            } else {
                Problem(
                    "ещё не создан, а ученики не смогут создать его в этой папке: создайте "
                    "его заранее");
                Fix("radix-tool share --prepare " + Quoted(classFolder_));
            }
            return;
        }
        // O_EXCL makes the call fail if the name has appeared since the stat, even as a dangling
        // link, so the mode and group set below are applied only to a file created here.
        UniqueFd file(
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (!file.valid()) {
            Problem("создать не удалось: " + Reason(errno));
            return;
        }
        // Whatever the umask; a share may keep its own modes.
        [[maybe_unused]] int ignored = ::fchmod(file.get(), mode);
        if (found != folderModes_.end()) {
            struct stat made {};
            // Without setgid on the folder, a new file may take the creator's own group, and its
            // group rights would then go to the wrong people. The uid of -1 leaves the owner as it
            // is.
            if (::fstat(file.get(), &made) == 0 && made.st_gid != found->second.st_gid) {
                ignored = ::fchown(file.get(), static_cast<uid_t>(-1), found->second.st_gid);
            }
        }
        // Read back from the file, so the line shows the mode and group it really has, even where
        // the changes above were refused.
        struct stat made {};
        ::fstat(file.get(), &made);
        out_ << "  создан: права " << ModeText(made.st_mode) << ", группа "
             << GroupName(made.st_gid) << '\n';
    }

    static bool BeginsAsResultFile(const std::string& path, const struct stat& info) {
        // An empty file is ready for its first report, so there is no opening line to compare.
        if (info.st_size == 0) {
            return true;
        }
        const std::string expected = ReportLayout().border + "\r\n";
        // O_NONBLOCK keeps the open from waiting if the path has become a pipe since it was
        // checked.
        UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (!file.valid()) {
            return true;  // a write-only file is taken as the program takes it
        }
        std::string start(expected.size(), '\0');
        // A file shorter than the border line gives a short count and a failed read gives -1;
        // neither equals the expected size, so both are refused.
        return ::pread(file.get(), start.data(), start.size(), 0) ==
                   static_cast<ssize_t>(start.size()) &&
               start == expected;
    }

    std::ostream& out_;
    bool prepare_;
    std::string classFolder_;  // of the work being checked
    std::set<std::string> checkedFolders_;
    // The whole stat result, since the group id is needed beside the mode.
    std::map<std::string, struct stat> folderModes_;
    std::vector<std::string> fixes_;
    int problems_ = 0;
};

// The works of a folder, by name.
bool WorksIn(const std::string& folder, std::vector<std::string>& works, int& error) {
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) {
        error = errno;
        return false;
    }
    while (const dirent* entry = ::readdir(listing)) {
        // Copied at once, because the next readdir may overwrite the entry.
        std::string name = entry->d_name;
        // The match is on the exact lower-case ending, and hidden names are passed over.
        if (name.size() > 4 && name.ends_with(".exm") && name.front() != '.') {
            works.push_back(name);
        }
    }
    ::closedir(listing);
    // readdir gives no particular order; sorting keeps the report the same from run to run.
    std::sort(works.begin(), works.end());
    return true;
}

}  // namespace

int RunShare(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> folders;
    bool prepare = false;
    bool optionsEnded = false;
    for (std::size_t index = 1; index < args.size(); ++index) {
        const std::string& arg = args[index];
        // A lone "-" and an empty argument count as folders. After "--" so does everything else,
        // which lets a folder's name begin with a dash.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            folders.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            out << kShareHelp;
            return kExitSuccess;
        } else if (arg == "--prepare") {
            prepare = true;
        } else {
            err << "radix-tool share: неизвестный параметр «" << arg
                << "»\nПодробнее: radix-tool share --help\n";
            return kExitUsage;
        }
    }
    if (folders.empty()) {
        err << "radix-tool share: не указана папка\nПодробнее: radix-tool share --help\n";
        return kExitUsage;
    }
    // One report serves all the folders, so a folder reached twice is checked once and the
    // commands come out as a single list.
    ShareReport report(out, prepare);
    for (std::string folder : folders) {
        // Paths are built as folder + "/" + name and remembered as spelled, so "class//" is cut to
        // "class". The size test leaves "/" whole.
        while (folder.size() > 1 && folder.back() == '/') {
            folder.pop_back();
        }
        report.Folder(folder);
        std::vector<std::string> works;
        int error = 0;
        if (!WorksIn(folder, works, error)) {
            continue;  // said by Folder
        }
        if (works.empty()) {
            out << "  работ (*.exm) в папке нет\n";
        }
        for (const std::string& work : works) {
            report.Work(folder, work);
        }
    }
    return report.Finish();
}

}  // namespace radix::tool
