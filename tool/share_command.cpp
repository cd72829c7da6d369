// radix-tool share: whether students can write their reports into a class's folder and the
// report folders beside its result files, what kind of file system holds it, and the commands
// that would put it right.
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
#include "core/files/dot_lock.h"
#include "core/files/file_failure.h"
#include "core/files/file_system_kind.h"
#include "core/files/host_path.h"
#include "core/files/posix_file.h"
#include "core/report/report_folder.h"
#include "core/report/report_in_folder.h"
#include "core/report/report_layout.h"
#include "core/report/result_append.h"
#include "core/run/run_report.h"
#include "core/text/cp1251.h"
#include "core/text/terminal_name.h"
#include "work_summary.h"

namespace radix::tool {
namespace {

// Each folder goes through ShareReport::Folder, then each work in it through Work, which finds the
// work's result file and checks that file, its report folder and its lock file. Folder has to come
// first: it stores the folder's stat in folderModes_, and the later checks compare owners, groups
// and modes with that entry. Findings pass through Problem and remedies through Fix, and both
// gather in one ShareReport for the whole run, so Finish prints a single summary and picks the
// exit code. The disk is changed only under --prepare, by MissingReportFolder and
// MissingResultFile.
constexpr const char* kShareHelp =
    "Использование: radix-tool share [--prepare] ПАПКА...\n"
    "\n"
    "Проверяет папку класса: могут ли ученики создавать в ней файлы, какая это файловая\n"
    "система и действуют ли её блокировки только на одном компьютере. Для каждой работы\n"
    "(*.exm) в папке показывает её файл результатов под тем именем, под которым его пишет\n"
    "программа ученика, и папку отчётов рядом с ним (имя файла и «.отчёты»), куда с сетевой\n"
    "папки каждый отчёт ложится отдельным файлом: есть ли они, могут ли ученики дописывать в\n"
    "файл и сохранять отчёты в папку, сколько отчётов ждут сбора в файл, и файл блокировки\n"
    "(.lock), если он лежит рядом. В конце выводит команды, которые исправят найденное.\n"
    "Без --prepare ничего не меняет.\n"
    "\n"
    "Параметры:\n"
    "  --prepare  создать недостающие файлы результатов и папки отчётов с правами и\n"
    "             группой, которые дают всем, кто может писать в папку, дописывать в файл\n"
    "             и сохранять отчёты в папку\n"
    "\n"
    "Код возврата: 0, если менять ничего не нужно; 1, если что-то нужно изменить или\n"
    "прочитать не удалось; 2 при неверном вызове.\n";

std::string Reason(int errorNumber) {
    return Cp1251ToUtf8(FileFailureReason(FileFailure::System(errorNumber)));
}

// A name as the shell takes it, whatever it holds. One with a byte that a terminal would act
// on goes in the shell's $'...' form, those bytes as \xHH: the command still names the file,
// and printing it moves no cursor.
std::string Quoted(const std::string& name) {
    // A name that TerminalName leaves unchanged takes the plain form, where a single quote is the
    // one character needing care: the string is closed, an escaped quote added and the string
    // opened again, so it's becomes 'it'\''s'.
    if (TerminalName(name) == name) {
        std::string quoted = "'";
        for (char c : name) {
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        return quoted + "'";
    }
    std::string quoted = "$'";
    // The byte is taken as unsigned, or one above 0x7F would be negative where char is signed and
    // would print as more than two hex digits. A line feed becomes \x0A, and a Cyrillic letter in
    // UTF-8 becomes two such escapes.
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\'' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte >= 0x20 && byte < 0x7F) {
            quoted += c;
        } else {
            // Five chars hold the backslash, the x, two digits and the closing NUL. Both digits
            // are written even for small bytes, so a digit that follows in the name is not read as
            // part of the escape.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            quoted += escaped;
        }
    }
    return quoted + "'";
}

// Builds the letters as ls shows them, then the octal digits: a folder of mode 02775 gives
// "drwxrwsr-x (2775)". The mode must carry its type bits, which is why callers with a bare
// permission mode add S_IFDIR or S_IFREG.
std::string ModeText(mode_t mode) {
    std::string text = S_ISDIR(mode) ? "d" : "-";
    const char* letters = "rwxrwxrwx";
    for (int bit = 0; bit < 9; ++bit) {
        text += (mode & (0400 >> bit)) != 0 ? letters[bit] : '-';
    }
    // Position 6 is the group's execute letter and position 9 that of the others, counting the
    // type letter as 0. A capital S or T tells that the special bit is set without the execute bit
    // under it.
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

// getpwuid may reuse its storage on the next call, so the name is copied into a string before
// returning. An owner unknown to this machine, as can happen with files from another one, is shown
// by number.
std::string UserName(uid_t uid) {
    const passwd* user = ::getpwuid(uid);
    return user != nullptr ? user->pw_name : std::to_string(uid);
}

// Falls back to the number like UserName. The number also works in the chgrp commands built from
// this result, since chgrp takes a numeric group.
std::string GroupName(gid_t gid) {
    const group* found = ::getgrgid(gid);
    return found != nullptr ? found->gr_name : std::to_string(gid);
}

// Who besides the owner may make files in a folder: writing needs the right to pass too.
enum class Writers { OwnerOnly, Group, Everyone };

// The widest audience wins, and both bits are needed: 0777 gives Everyone, 0775 gives Group, and
// 0720 gives OwnerOnly because the group can write but not pass. Only mode bits are looked at, not
// who belongs to the group.
Writers FolderWriters(mode_t mode) {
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

    // Checks a folder once, however many works name it; false when it is no folder to read.
    bool Folder(const std::string& path) {
        // The path's text is the key. A second call prints nothing and answers from folderModes_,
        // which has an entry only if the first call found a readable folder, so a failed one is
        // reported once and still gives false each time.
        if (!checkedFolders_.insert(path).second) {
            return folderModes_.contains(path);
        }
        out_ << "Папка " << TerminalName(path) << '\n';
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) {
            Problem("не удаётся открыть: " + Reason(errno));
            return false;
        }
        if (!S_ISDIR(info.st_mode)) {
            Problem("это не папка");
            return false;
        }
        FileSystemKind kind = FileSystemKindAt(path);
        out_ << "  файловая система: " << Cp1251ToUtf8(FileSystemKindName(kind)) << '\n';
        if (SharedAcrossMachines(kind)) {
            out_ << "  блокировки fcntl здесь действуют только внутри одного подключения, поэтому\n"
                    "  каждый отчёт ложится отдельным файлом в папку отчётов рядом с файлом\n"
                    "  результатов, без блокировок; файл блокировки (.lock) программа берёт,\n"
                    "  только когда папкой отчётов пользоваться нельзя\n";
        } else {
            out_ << "  блокировки действуют для всех, кто пишет в папку на этом компьютере; кто\n"
                    "  пишет в неё по сети, кладёт каждый отчёт отдельным файлом в папку отчётов\n";
        }
        out_ << "  права: " << ModeText(info.st_mode) << ", владелец " << UserName(info.st_uid)
             << ", группа " << GroupName(info.st_gid) << '\n';
        // The whole stat is kept, not just the mode, because later checks compare the folder's
        // group with that of the files in it. It is stored only past both early returns, so a
        // missing entry means that nothing is known about the folder.
        folderModes_[path] = info;
        switch (FolderWriters(info.st_mode)) {
            case Writers::Everyone:
                out_ << "  создавать файлы могут: все пользователи\n";
                break;
            case Writers::Group:
                out_ << "  создавать файлы могут: владелец и группа «" << GroupName(info.st_gid)
                     << "»\n";
                // Without setgid a new file normally takes its maker's own group, so classmates
                // would lose the access that the folder's group gives them. The bit is checked
                // only for group-writable folders: where everyone may write, access does not hang
                // on the group.
                if ((info.st_mode & S_ISGID) == 0) {
                    Problem(
                        "нет бита setgid: новые файлы получат не группу папки, а основную "
                        "группу создавшего их ученика, и в папку отчётов, которую создаст "
                        "ученик, одноклассники не смогут сохранять отчёты");
                    Fix("chmod g+s " + Quoted(path));
                }
                break;
            case Writers::OwnerOnly:
                out_ << "  создавать файлы может только владелец: ученики могут лишь дописывать в "
                        "файлы и сохранять отчёты в папки отчётов, созданные заранее\n";
                break;
        }
        // Sticky lets only a file's owner, the folder's owner or a privileged user remove or
        // rename an entry. Where only the owner can create files there are no entries of other
        // users to be stuck, so that case is passed over.
        if ((info.st_mode & S_ISVTX) != 0 && FolderWriters(info.st_mode) != Writers::OwnerOnly) {
            Problem(
                "стоит бит sticky: его получит и папка отчётов, которую создаст ученик, и "
                "собрать из неё отчёты сможет лишь этот ученик; а где программа берёт файл "
                "блокировки, ученик не сможет убрать блокировку, оставленную программой "
                "другого ученика, которая завершилась аварийно");
            Fix("chmod -t " + Quoted(path));
        }
        return true;
    }

    // Checks one work of the folder and its result file.
    void Work(const std::string& folder, const std::string& name) {
        // Set before the checks because the --prepare command they suggest has to name the class
        // folder, the one holding the works, even when the result file lives somewhere else.
        classFolder_ = folder;
        const std::string workPath = folder + "/" + name;
        WorkFileCheck check = CheckWorkFileNamed(workPath);
        if (!check.valid()) {
            out_ << "Работа " << TerminalName(name) << '\n';
            Problem("файл работы отвергнут: " + DescribeProblem(check.problem));
            return;
        }
        // The name the student's program writes under (WriteResultReport), never the work
        // file's Windows-1251 bytes.
        const std::string resultName = HostPathFromCp1251(check.definition.resultFileName).bytes();
        if (resultName.empty()) {
            out_ << "Работа " << TerminalName(name) << '\n';
            Problem("в файле работы не указан файл результатов");
            return;
        }
        // The student's program takes a relative name from the folder of the work it opened.
        std::string resultPath = resultName.front() == '/' ? resultName : folder + "/" + resultName;
        // It follows links, and keeps the report folder beside the file they lead to.
        const std::string target = FollowSymbolicLinks(resultPath);
        // Taken from the link's target, so the rights examined are those of the folder where the
        // file really is. The result of the Folder call below is not needed: the checks after it
        // look the folder up in folderModes_ and handle its absence themselves.
        const std::string resultFolder = FolderOf(target);
        // A result file kept in another folder: that folder is the one students write in.
        Folder(resultFolder);
        out_ << "Работа " << TerminalName(name) << ": файл результатов " << TerminalName(resultPath)
             << '\n';
        if (target != resultPath) {
            out_ << "  это ссылка на " << TerminalName(target) << '\n';
        }
        // All three checks get the target, not the name in the work file, since the report folder
        // and the lock are looked for beside the file that is really written.
        ResultFile(resultFolder, target);
        ReportFolder(resultFolder, target);
        LockFile(target);
    }

    int Finish() {
        out_ << '\n';
        // Both are tested because either may come alone. A result file with mode 0664 but another
        // group than its folder adds commands without a problem line, while a folder that cannot
        // be opened is a problem without a command.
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

    // The whole text goes through TerminalName here, so callers put raw paths into it and must not
    // escape them first. It is public because RunShare reports an unreadable listing through it;
    // each call makes the run end with kExitProblemsFound.
    void Problem(const std::string& text) {
        out_ << "  ! " << TerminalName(text) << '\n';
        ++problems_;
    }

private:
    // Several works can ask for the same command, such as --prepare for their common folder, and
    // it is listed once. A vector is searched instead of using a set because order matters: chgrp
    // has to stay ahead of the chmod that sets the setgid bit.
    void Fix(const std::string& command) {
        if (std::find(fixes_.begin(), fixes_.end(), command) == fixes_.end()) {
            fixes_.push_back(command);
        }
    }

    void ResultFile(const std::string& folder, const std::string& path) {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) {
            // Only ENOENT means the file is yet to be made. Any other error, such as a folder that
            // may not be passed, leaves its state unknown, so nothing is created or suggested.
            if (errno != ENOENT) {
                Problem("не удаётся открыть: " + Reason(errno));
                return;
            }
            MissingResultFile(folder, path);
            return;
        }
        // Checked before the content is read, so a folder, pipe or device under this name never
        // reaches ReadStart.
        if (!S_ISREG(info.st_mode)) {
            Problem("это не обычный файл: программа не запишет в него отчёт");
            return;
        }
        bool begins = false;
        if (int error = BeginsAsResultFile(path, info, begins); error != 0) {
            Problem("не удаётся прочитать: " + Reason(error));
            return;
        }
        if (!begins) {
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
        // Rights for everyone are reported first, as they cover the group too. In the last case
        // the remedy is not added here: it depends on who may write in the folder and is chosen at
        // the end of this method.
        if (othersWrite) {
            out_ << "  дописывать могут: все пользователи\n";
        } else if (groupWrites) {
            out_ << "  дописывать могут: владелец и группа «"
                 << TerminalName(GroupName(info.st_gid)) << "»\n";
        } else {
            Problem(
                "дописывать в файл может только владелец: где отчёт идёт в сам файл (на "
                "локальном диске, а на сетевой папке — когда папкой отчётов пользоваться "
                "нельзя), отчёты других учеников уйдут в их папки документов");
        }
        // Whoever writes must read too: on a share each report is read back before it counts.
        bool othersReadWhoWrite = (!groupWrites || (info.st_mode & S_IRGRP) != 0) &&
                                  (!othersWrite || (info.st_mode & S_IROTH) != 0);
        // The flag asks for read only from those who have write: 0620 fails it, 0660 passes, and
        // 0600 passes because nobody but the owner writes. The message is limited to shared file
        // systems, where the report is read back after appending.
        if (!othersReadWhoWrite && shared) {
            Problem(
                "дописывающие не могут читать файл: когда папкой отчётов пользоваться нельзя, "
                "программа на сетевой папке дописывает отчёт в сам файл и проверяет его "
                "чтением, а без этого сохраняет его в папку документов ученика");
        }
        auto mode = folderModes_.find(folder);
        if (mode != folderModes_.end()) {
            Writers writers = FolderWriters(mode->second.st_mode);
            // The file is brought up to what its folder allows. In a folder open to everyone, a
            // 0664 file gets a+rw; in a group folder, the file needs the folder's group as well as
            // group read and write.
            if (writers == Writers::Everyone && !(othersWrite && othersReadWhoWrite)) {
                Fix("chmod a+rw " + Quoted(path));
            } else if (writers == Writers::Group &&
                       (!groupWrites || (info.st_mode & S_IRGRP) == 0 ||
                        info.st_gid != mode->second.st_gid)) {
                // A 0660 file of another group gets both commands: chgrp moves it to the folder's
                // group, and g+rw then holds for that group whatever the bits were before.
                if (info.st_gid != mode->second.st_gid) {
                    Fix("chgrp " + Quoted(GroupName(mode->second.st_gid)) + " " + Quoted(path));
                }
                Fix("chmod g+rw " + Quoted(path));
            } else if (writers == Writers::OwnerOnly && !othersWrite && !groupWrites) {
                // Only the owner can create here, so the file has to be writable by somebody else
                // already. If the group or the others have write, the choice is left as it stands.
                Fix("chmod g+rw " + Quoted(path));
            }
        }
    }

    // The folder beside the result file where, on a share, each report is a file of its own.
    void ReportFolder(const std::string& folder, const std::string& resultPath) {
        const std::string path = ReportFolderOf(HostPath(resultPath)).bytes();
        struct stat info {};
        // lstat, not stat: a link has to show up as a link, because it is refused below even when
        // it leads to a folder.
        if (::lstat(path.c_str(), &info) != 0) {
            if (errno != ENOENT) {
                Problem("папка отчётов " + path + ": не удаётся открыть: " + Reason(errno));
                return;
            }
            MissingReportFolder(folder, path);
            return;
        }
        // The program opens it without following a link.
        if (!S_ISDIR(info.st_mode)) {
            Problem("под именем папки отчётов " + path +
                    " лежит не папка: отчёты, которые приходят по сети, пойдут в сам файл "
                    "результатов");
            return;
        }
        out_ << "  папка отчётов " << TerminalName(path) << ": права " << ModeText(info.st_mode)
             << ", владелец " << UserName(info.st_uid) << ", группа " << GroupName(info.st_gid)
             << '\n';
        auto parent = folderModes_.find(folder);
        // True only when the parent folder is known and its group may write in it. The code below
        // reads parent->second only after testing this flag, which is what keeps the end iterator
        // from being used.
        const bool classGroup =
            parent != folderModes_.end() && FolderWriters(parent->second.st_mode) == Writers::Group;
        switch (FolderWriters(info.st_mode)) {
            case Writers::Everyone:
                out_ << "  сохранять в неё отчёты могут: все пользователи\n";
                break;
            case Writers::Group:
                out_ << "  сохранять в неё отчёты могут: владелец и группа «"
                     << TerminalName(GroupName(info.st_gid)) << "»\n";
                // A writable group is not enough if it is the wrong one. The chmod after chgrp
                // puts back the setgid bit, which a change of group may clear, so that reports
                // saved here keep the class's group.
                if (classGroup && info.st_gid != parent->second.st_gid) {
                    Problem("у папки отчётов не та группа, что у папки: ученики группы «" +
                            GroupName(parent->second.st_gid) +
                            "» не смогут сохранять в неё отчёты");
                    Fix("chgrp " + Quoted(GroupName(parent->second.st_gid)) + " " + Quoted(path));
                    Fix("chmod g+rwxs " + Quoted(path));
                }
                break;
            case Writers::OwnerOnly:
                Problem(
                    "сохранять отчёты в папку отчётов может только её владелец: отчёты "
                    "учеников, которые приходят по сети, пойдут в сам файл результатов");
                if (classGroup && info.st_gid != parent->second.st_gid) {
                    Fix("chgrp " + Quoted(GroupName(parent->second.st_gid)) + " " + Quoted(path));
                }
                // The remedy follows the parent: for a class's group, that group gets the rights
                // and setgid. Otherwise there is no group known to hold the students, so the
                // folder is opened to everyone.
                Fix((classGroup ? "chmod g+rwxs " : "chmod a+rwx ") + Quoted(path));
                break;
        }
        // Collecting removes each report from the folder, which the sticky bit keeps to its
        // owner.
        if ((info.st_mode & S_ISVTX) != 0 && info.st_uid != ::geteuid()) {
            Problem(
                "у папки отчётов стоит бит sticky: собрать из неё отчёты других учеников "
                "сможет только её владелец «" +
                UserName(info.st_uid) + "»");
            Fix("chmod -t " + Quoted(path));
        }
        std::size_t reports = 0;
        // CountReports adds to the counter it is given, so it starts from zero above.
        if (int error = CountReports(path, reports); error != 0) {
            Problem("не удаётся прочитать папку отчётов: " + Reason(error));
            return;
        }
        out_ << "  отчётов в ней: " << reports << '\n';
        if (reports > 0) {
            out_ << "  собрать их в конец файла результатов: radix-tool collect "
                 << Quoted(resultPath) << '\n';
        }
    }

    void MissingReportFolder(const std::string& folder, const std::string& path) {
        auto parent = folderModes_.find(folder);
        if (parent == folderModes_.end()) {
            return;  // the folder itself could not be read, as said
        }
        const mode_t parentMode = parent->second.st_mode;
        const bool studentsCreate = FolderWriters(parentMode) != Writers::OwnerOnly;
        // Without --prepare a missing folder is a problem only where students cannot make it.
        // Elsewhere the first report over the network creates it, so the line is information and
        // leaves the exit code alone.
        if (!prepare_) {
            if (studentsCreate) {
                out_ << "  папки отчётов " << TerminalName(path)
                     << " ещё нет; первый отчёт, пришедший по сети, создаст её с правами "
                     << ModeText(S_IFDIR | NewReportFolderMode(parentMode)) << '\n';
            } else {
                Problem("папки отчётов " + path +
                        " ещё нет, а ученики не смогут создать её в этой папке: отчёты, "
                        "которые приходят по сети, пойдут в сам файл результатов, а файла "
                        "блокировки, который разделил бы компьютеры, ученики здесь тоже создать "
                        "не могут; создайте её заранее");
                Fix("radix-tool share --prepare " + Quoted(classFolder_));
            }
            return;
        }
        const mode_t mode = PreparedReportFolderMode(parentMode);
        // Made with 0700 so that nobody else gets in before the group and mode are settled. If
        // something has appeared under the name since lstat, mkdir fails and that entry is left
        // untouched.
        if (::mkdir(path.c_str(), 0700) != 0) {
            Problem("создать папку отчётов " + path + " не удалось: " + Reason(errno));
            return;
        }
        // The later changes go through this descriptor, so they all hit one and the same folder
        // even if the path is renamed meanwhile. O_NOFOLLOW and O_DIRECTORY refuse a link or a
        // file put in its place.
        UniqueFd made(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};
        if (!made.valid() || ::fstat(made.get(), &info) != 0) {
            Problem("папка отчётов " + path +
                    " создана, но открыть её не удалось: " + Reason(errno));
            return;
        }
        // The group first: a change of group may clear the setgid bit. A share may keep its own.
        if (info.st_gid != parent->second.st_gid) {
            // An owner of -1 leaves the owner as it is. The call may be refused, for example when
            // the user is not in that group; the result is dropped because the fstat below shows
            // what came of it.
            [[maybe_unused]] int ignored =
                ::fchown(made.get(), static_cast<uid_t>(-1), parent->second.st_gid);
        }
        // Sets the mode exactly, where the one given to mkdir is cut by the umask.
        [[maybe_unused]] int ignored = ::fchmod(made.get(), mode);
        if (::fstat(made.get(), &info) != 0) {
            Problem("папка отчётов " + path +
                    " создана, но прочитать её права не удалось: " + Reason(errno));
            return;
        }
        out_ << "  папка отчётов " << TerminalName(path) << " создана: права "
             << ModeText(info.st_mode) << ", группа " << GroupName(info.st_gid) << '\n';
        // Judged by the mode and group read back, not by those asked for. A group-writable result
        // with a foreign group counts as failure only when the parent relies on its group; a
        // folder open to everyone is fine with any group.
        const Writers writers = FolderWriters(info.st_mode);
        if (writers == Writers::OwnerOnly ||
            (writers == Writers::Group && FolderWriters(parentMode) == Writers::Group &&
             info.st_gid != parent->second.st_gid)) {
            Problem(std::string("файловая система не дала папке отчётов нужных прав или группы: "
                                "ученики не смогут сохранять в неё отчёты") +
                    (SharedAcrossMachines(FileSystemKindAt(path))
                         ? " (подключение сетевой папки может показывать не те права, что на "
                           "сервере: проверьте их командой radix-tool share на самом сервере)"
                         : ""));
        }
    }

    // A lock file beside the result file: this program's, or something else under its name that
    // the program never removes.
    void LockFile(const std::string& resultPath) {
        const std::string lock =
            FolderOf(resultPath) + "/" + DotLockName(LastComponent(resultPath));
        struct stat info {};
        if (::lstat(lock.c_str(), &info) != 0) {
            if (errno != ENOENT) {
                Problem("файл блокировки " + lock + ": не удаётся открыть: " + Reason(errno));
            }
            return;
        }
        // Stays empty only for a regular file whose start IsDotLockContent accepts; any other
        // finding fills it with the words for the message. Content is read last, once the entry is
        // known to be a regular file.
        std::string what;  // what it is instead of a lock of the program
        if (S_ISDIR(info.st_mode)) {
            what = "папка";
        } else if (S_ISLNK(info.st_mode)) {
            what = "ссылка";
        } else if (!S_ISREG(info.st_mode)) {
            what = "не обычный файл";
        } else {
            std::string content;
            if (int error = ReadStart(lock, content); error != 0) {
                Problem("файл блокировки " + lock + ": не удаётся прочитать: " + Reason(error));
                return;
            }
            if (!IsDotLockContent(content)) {
                what = "файл с другим текстом";
            }
        }
        // The program's own lock is normal while a report is being written, so it is only
        // mentioned: no problem is counted and no command is listed for it.
        if (what.empty()) {
            out_ << "  рядом лежит файл блокировки программы " << TerminalName(lock)
                 << ":\n  программа берёт его, только когда отчёт нельзя сохранить в папку "
                    "отчётов; если сейчас\n  никто не записывает отчёт, его можно удалить "
                    "(свою блокировку старше "
                 << kStaleDotLockSeconds << " с программа\n  снимает сама, по часам сервера)\n";
            return;
        }
        Problem("рядом лежит " + lock + " — " + what +
                ", а не файл блокировки программы: программа его не удаляет, а где отчёт "
                "нельзя сохранить в папку отчётов, он мешает записи отчётов; удалите его");
        Fix((S_ISDIR(info.st_mode) ? "rm -r " : "rm ") + Quoted(lock));
    }

    void MissingResultFile(const std::string& folder, const std::string& path) {
        auto found = folderModes_.find(folder);
        // A folder missing from folderModes_ counts as one where students cannot create, which
        // leads to 0666 below. Otherwise the base mode is the owner's read and write plus the
        // folder's read bits: 02770 gives 0640, 02775 gives 0644, and NewResultFileMode works out
        // the final mode.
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
        // O_EXCL makes the creation fail if the file has appeared since stat, so a result file
        // just started by a student is neither truncated nor given another mode.
        UniqueFd file(
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (!file.valid()) {
            Problem("создать не удалось: " + Reason(errno));
            return;
        }
        // Whatever the umask; a share may keep its own modes.
        [[maybe_unused]] int ignored = ::fchmod(file.get(), mode);
        // In a folder without setgid the new file usually takes the group of whoever runs the
        // command, so it is moved to the folder's group. The change is tried only when the groups
        // differ, and a refusal does not undo the creation.
        if (found != folderModes_.end()) {
            struct stat made {};
            if (::fstat(file.get(), &made) == 0 && made.st_gid != found->second.st_gid) {
                ignored = ::fchown(file.get(), static_cast<uid_t>(-1), found->second.st_gid);
            }
        }
        // Read again so that the line shows the mode and group the file system really gave, since
        // both changes above may have been ignored.
        struct stat made {};
        ::fstat(file.get(), &made);
        out_ << "  создан: права " << ModeText(made.st_mode) << ", группа "
             << GroupName(made.st_gid) << '\n';
    }

    // Gives 0 with `begins` told, or the error number when the file cannot be read.
    static int BeginsAsResultFile(const std::string& path, const struct stat& info, bool& begins) {
        // An empty file passes without being opened: it is what --prepare leaves behind, and it
        // can be recognized even when its content may not be read.
        begins = info.st_size == 0;
        if (begins) {
            return 0;
        }
        // The line end is part of the test, so a longer row of the same characters does not pass.
        // A file shorter than this text fails too, because starts_with needs all of it.
        const std::string expected = ReportLayout().border + "\r\n";
        std::string start;
        if (int error = ReadStart(path, start); error != 0) {
            return error;
        }
        begins = start.starts_with(expected);
        return 0;
    }

    // The first bytes of a file, as many as tell what it is; gives 0 or the error number.
    static int ReadStart(const std::string& path, std::string& start) {
        // The path was examined before this open, and the entry may have been replaced since.
        // O_NONBLOCK keeps a pipe from holding the command up, and O_NOFOLLOW turns a link into an
        // error.
        UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!file.valid()) {
            return errno;
        }
        start.assign(4096, '\0');
        ssize_t got = ::pread(file.get(), start.data(), start.size(), 0);
        if (got < 0) {
            return errno;
        }
        // Cut to what was read, so a short file is not compared together with the zero bytes that
        // filled the buffer.
        start.resize(static_cast<size_t>(got));
        return 0;
    }

    // The finished reports of a report folder; gives 0 or the error number.
    static int CountReports(const std::string& path, std::size_t& reports) {
        DIR* listing = ::opendir(path.c_str());
        if (listing == nullptr) {
            return errno;
        }
        // readdir gives null both at the end and on an error, and only errno tells them apart, so
        // it has to be cleared first.
        errno = 0;
        while (const dirent* entry = ::readdir(listing)) {
            reports += IsReportFileName(entry->d_name) ? 1 : 0;
        }
        // Saved before closedir, which may change errno. If reading broke off, the count is
        // partial and the caller prints the error instead of it.
        const int error = errno;
        ::closedir(listing);
        return error;
    }

    // Made beforehand by the teacher, open to whoever may write in the folder; where only the
    // teacher may, to every student, as the result file made beforehand. A class's group is
    // kept by the setgid bit, whoever makes files in it.
    static mode_t PreparedReportFolderMode(mode_t parentMode) {
        // Setgid is added only for a class's group. In the owner-only case 0777 is needed because
        // the parent's own bits would shut the students out of the folder made for them.
        switch (FolderWriters(parentMode)) {
            case Writers::Group:
                return NewReportFolderMode(parentMode) | S_ISGID;
            case Writers::Everyone:
                return NewReportFolderMode(parentMode);
            case Writers::OwnerOnly:
                break;
        }
        return 0777;
    }

    std::ostream& out_;
    bool prepare_;
    std::string classFolder_;  // of the work being checked
    std::set<std::string> checkedFolders_;
    // An entry exists only for folders that Folder could stat; each user of this map has to allow
    // for a missing one.
    std::map<std::string, struct stat> folderModes_;
    std::vector<std::string> fixes_;
    // Counts problems only, not commands, so Finish looks at fixes_ as well.
    int problems_ = 0;
};

// The works of a folder, by name; false, with the error number, when it cannot be read.
bool WorksIn(const std::string& folder, std::vector<std::string>& works, int& error) {
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) {
        error = errno;
        return false;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        std::string name = entry->d_name;
        // The length test wants at least one character before the extension, and hidden files are
        // skipped: "a.exm" is taken, ".a.exm" is not. Case matters, so "a.EXM" is passed over as
        // well.
        if (name.size() > 4 && name.ends_with(".exm") && name.front() != '.') {
            works.push_back(name);
        }
    }
    error = errno;
    ::closedir(listing);
    // readdir promises no order; sorting keeps the output and the list of commands the same from
    // run to run.
    std::sort(works.begin(), works.end());
    return error == 0;
}

}  // namespace

int RunShare(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> folders;
    bool prepare = false;
    bool optionsEnded = false;
    for (std::size_t index = 1; index < args.size(); ++index) {
        const std::string& arg = args[index];
        // A lone "-" is shorter than two characters and counts as a folder, as does everything
        // after "--", which is how a folder whose name begins with a dash can be given.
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
            // Folders are only collected in this loop, so a wrong option anywhere on the command
            // line ends the run before a folder is checked or, with --prepare, anything is
            // created.
            return kExitUsage;
        }
    }
    if (folders.empty()) {
        err << "radix-tool share: не указана папка\nПодробнее: radix-tool share --help\n";
        return kExitUsage;
    }
    // One report serves all the folders, so a result folder shared by two classes is described
    // once and the commands come in a single list at the end.
    ShareReport report(out, prepare);
    for (std::string folder : folders) {
        // "class/" and "class" become the same text, which is what checkedFolders_ compares, and
        // the paths built from it get no double slash. The size test keeps "/" itself from
        // becoming empty.
        while (folder.size() > 1 && folder.back() == '/') {
            folder.pop_back();
        }
        if (!report.Folder(folder)) {
            continue;  // said by Folder
        }
        std::vector<std::string> works;
        int error = 0;
        // A listing that breaks off midway is not used in part: the folder is reported and the run
        // goes on to the next one, with the problem still deciding the exit code.
        if (!WorksIn(folder, works, error)) {
            report.Problem("не удаётся прочитать список файлов папки " + folder + ": " +
                           Reason(error));
            continue;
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
