// Taking, judging and removing the lock files beside result files on shares.
#include "core/files/dot_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <random>

#include "core/files/posix_file.h"

namespace radix {
namespace {

// Each try is a round trip to the server; a report takes a few of them.
constexpr int kRetryMilliseconds = 20;
// How long a holder goes on trying to remove its lock file while the share says it is busy.
constexpr int kReleaseTries = 5000 / kRetryMilliseconds;
// A lock file is a line; anything much larger is some other file of that name.
constexpr off_t kLargestLockFile = 512;
constexpr std::string_view kSignature = "radix-lock ";

std::string HostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) {
        return "?";
    }
    return name;
}

std::string LockContent() {
    return std::string(kSignature) + "host=" + HostName() + " pid=" + std::to_string(::getpid()) +
           " time=" + std::to_string(static_cast<long long>(::time(nullptr))) + "\n";
}

// The value after "key=" in a lock file's line, up to the next blank.
std::string_view Field(std::string_view content, std::string_view key) {
    std::string prefix = " " + std::string(key) + "=";
    size_t at = content.find(prefix);
    if (at == std::string_view::npos) {
        return {};
    }
    std::string_view value = content.substr(at + prefix.size());
    return value.substr(0, value.find_first_of(" \n"));
}

// Reads a lock file's content; false when it cannot be read.
bool ReadLock(int folderFd, const std::string& name, std::string& content) {
    UniqueFd file(::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid()) {
        return false;
    }
    content.assign(static_cast<size_t>(kLargestLockFile), '\0');
    size_t got = 0;
    if (ReadAt(file.get(), content.data(), content.size(), 0, got) != 0) {
        return false;
    }
    content.resize(got);
    return true;
}

// The process of this machine that a lock file of this machine names, or 0.
pid_t LocalHolder(std::string_view content) {
    if (Field(content, "host") != HostName()) {
        return 0;
    }
    std::string pid(Field(content, "pid"));
    char* end = nullptr;
    long number = std::strtol(pid.c_str(), &end, 10);
    return !pid.empty() && *end == '\0' && number > 0 ? static_cast<pid_t>(number) : 0;
}

bool Ended(pid_t process) {
    return process > 0 && ::kill(process, 0) != 0 && errno == ESRCH;
}

enum class Judgement { Held, Stale, Gone, Foreign, Folder };

// The server's time now, as the change time of a file just made in the folder; false where no
// file can be made or stat gives nothing.
bool ServerNow(int folderFd, const std::string& lockName, time_t& now) {
    const std::string probe = "." + lockName + ".clock-" + std::to_string(::getpid());
    UniqueFd file(::openat(folderFd, probe.c_str(),
                           O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
    if (!file.valid()) {
        return false;
    }
    // A write makes the server stamp the file, where a create alone may be stamped by the
    // client (sshfs sets no time of its own, the server does; gvfs likewise).
    bool stamped = WriteAll(file.get(), "t") == 0;
    file.Close();
    struct stat info {};
    stamped = stamped && ::fstatat(folderFd, probe.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    ::unlinkat(folderFd, probe.c_str(), 0);
    if (stamped) {
        now = info.st_mtime;
    }
    return stamped;
}

// What the content of one lock file tells, read once however long it is waited for: each
// read opens the file, and an SMB server will not remove a file that someone has open, so
// every look would hold up its holder's removal of it.
struct Examined {
    bool done = false;
    ino_t inode = 0;
    time_t modified = 0;
    off_t size = 0;
    bool foreign = false;   // not a lock file of this program: never removed
    pid_t localHolder = 0;  // the process of this machine it names, asked after at each look
};

// How far the server's clock is ahead of this machine's, asked once a wait and only when an
// age is needed.
struct ServerClock {
    bool known = false;
    bool unavailable = false;
    time_t ahead = 0;

    bool Now(int folderFd, const std::string& lockName, time_t& now) {
        if (!known && !unavailable) {
            time_t server = 0;
            if (ServerNow(folderFd, lockName, server)) {
                known = true;
                ahead = server - ::time(nullptr);
            } else {
                unavailable = true;
            }
        }
        now = ::time(nullptr) + ahead;
        return known;
    }
};

// Whether the lock file found in the way is held, left by a holder that died, or gone already.
// Only a lock file of this program's making, or one still empty (its maker died before writing
// it), is ever judged stale.
Judgement Judge(int folderFd, const std::string& name, struct stat& seen, Examined& examined,
                ServerClock& clock) {
    if (::fstatat(folderFd, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? Judgement::Gone : Judgement::Held;
    }
    if (S_ISDIR(seen.st_mode)) {
        return Judgement::Folder;
    }
    if (!S_ISREG(seen.st_mode) || seen.st_size > kLargestLockFile) {
        return Judgement::Foreign;
    }
    if (!examined.done || examined.inode != seen.st_ino || examined.modified != seen.st_mtime ||
        examined.size != seen.st_size) {
        examined = {true, seen.st_ino, seen.st_mtime, seen.st_size, false, 0};
        std::string content;
        if (ReadLock(folderFd, name, content)) {
            examined.foreign = !content.empty() && !content.starts_with(kSignature);
            examined.localHolder = examined.foreign ? 0 : LocalHolder(content);
        }
    }
    if (examined.foreign) {
        return Judgement::Foreign;
    }
    if (Ended(examined.localHolder)) {
        return Judgement::Stale;
    }
    time_t now = 0;
    if (!clock.Now(folderFd, name, now)) {
        // Without the server's time a lock is only ever waited for.
        return Judgement::Held;
    }
    // A stamp far ahead of the server's own time was not put there by a holder of ours.
    const time_t age = now - seen.st_mtime;
    return age > kStaleDotLockSeconds || age < -kStaleDotLockSeconds ? Judgement::Stale
                                                                     : Judgement::Held;
}

// Removes a stale lock file, provided it is still the one judged: another waiter may have
// taken it over meanwhile, and its fresh lock must stay. False when it could not be removed
// (a folder with the sticky bit keeps others' files).
bool RemoveStale(int folderFd, const std::string& name, const struct stat& judged) {
    struct stat now {};
    if (::fstatat(folderFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT;
    }
    if (now.st_ino != judged.st_ino || now.st_mtime != judged.st_mtime ||
        now.st_size != judged.st_size) {
        return true;
    }
    return ::unlinkat(folderFd, name.c_str(), 0) == 0 || errno == ENOENT;
}

bool FolderWritable(int folderFd) {
    return ::faccessat(folderFd, ".", W_OK, AT_EACCESS) == 0;
}

}  // namespace

std::string DotLockName(std::string_view fileName) {
    return std::string(fileName) + ".lock";
}

bool IsDotLockContent(std::string_view content) {
    return content.size() <= static_cast<size_t>(kLargestLockFile) &&
           (content.empty() || content.starts_with(kSignature));
}

DotLockOutcome DotLock::Take(int folderFd, std::string_view fileName, int waitMilliseconds,
                             int& errorNumber) {
    Release();
    const std::string name = DotLockName(fileName);
    const std::string content = LockContent();
    // Tries that found the lock gone or stale go again at once, but not for ever.
    int quickTries = 0;
    Examined examined;
    ServerClock clock;
    std::minstd_rand jitter(static_cast<unsigned>(::getpid()) ^
                            static_cast<unsigned>(::time(nullptr)));
    for (int waited = 0;;) {
        UniqueFd file(::openat(folderFd, name.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                               0644));
        if (file.valid()) {
            // Readable by every waiter whatever the umask, so that one can tell it is a lock
            // and whose.
            [[maybe_unused]] int ignored = ::fchmod(file.get(), 0644);
            folderFd_ = folderFd;
            name_ = name;
            content_ = content;
            if (int error = WriteAll(file.get(), content); error != 0 || file.Close() != 0) {
                // An empty lock is still a lock; it is judged by its age.
                content_.clear();
            }
            return DotLockOutcome::Taken;
        }
        errorNumber = errno;
        // sshfs tells of a lock file that another machine made a moment ago with EPERM, the
        // server's refusal of an exclusive create: only a folder that this process may not
        // write in takes no lock file.
        const bool refused = errorNumber == EACCES || errorNumber == EPERM;
        if (errorNumber == EROFS || errorNumber == EOPNOTSUPP ||
            (refused && !FolderWritable(folderFd))) {
            return DotLockOutcome::Unavailable;
        }
        if (!refused && errorNumber != EEXIST && errorNumber != EINTR) {
            return DotLockOutcome::Failed;
        }
        struct stat seen {};
        Judgement judgement = Judge(folderFd, name, seen, examined, clock);
        // Waiting would not help: no holder of this program ever removes it.
        if (judgement == Judgement::Folder) {
            return DotLockOutcome::Folder;
        }
        if (judgement == Judgement::Foreign) {
            return DotLockOutcome::ForeignFile;
        }
        if (refused && judgement == Judgement::Gone) {
            // This machine may not see it yet.
            judgement = Judgement::Held;
        }
        if (judgement == Judgement::Stale && !RemoveStale(folderFd, name, seen)) {
            judgement = Judgement::Held;
        }
        if (judgement != Judgement::Held && ++quickTries < 100) {
            continue;
        }
        if (waited >= waitMilliseconds) {
            return DotLockOutcome::TimedOut;
        }
        // Waiters that all poll in step take turns unfairly: each waits a little differently.
        const int pause = kRetryMilliseconds / 2 + static_cast<int>(jitter() % kRetryMilliseconds);
        SleepMilliseconds(pause);
        waited += pause;
    }
}

bool DotLock::StillHeld() const {
    if (folderFd_ < 0) {
        return false;
    }
    std::string found;
    // An empty lock (its content could not be written) is known by being still empty.
    return ReadLock(folderFd_, name_, found) && found == content_;
}

void DotLock::Release() {
    if (folderFd_ < 0) {
        return;
    }
    std::string found;
    // A lock taken over after this holder was judged dead belongs to the new holder.
    if (ReadLock(folderFd_, name_, found) && found == content_) {
        // An SMB server refuses to remove a file that a waiter has open for a look at it.
        for (int tries = 0; ::unlinkat(folderFd_, name_.c_str(), 0) != 0 && errno == EBUSY &&
                            tries < kReleaseTries;
             ++tries) {
            SleepMilliseconds(kRetryMilliseconds);
        }
    }
    folderFd_ = -1;
}

}  // namespace radix
