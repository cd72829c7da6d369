// The Russian reasons for failed file operations.
#include "core/files/file_failure.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/files/file_system_kind.h"
#include "core/text/cp1251.h"

namespace radix {
namespace {

// The texts are UTF-8 here and become Windows-1251 in FileFailureReason. Null, also for 0, means
// the table has no entry, and the caller then shows the bare number.
const char* SystemReason(int errorNumber) {
    switch (errorNumber) {
        case ENOENT:
            return "нет такого файла или папки";
        case EACCES:
        case EPERM:
            return "нет прав на запись или чтение";
        case EISDIR:
            return "это папка, а не файл";
        case ENOTDIR:
            return "часть пути не является папкой";
        case ENOSPC:
            return "на диске нет свободного места";
        case EDQUOT:
            return "исчерпана дисковая квота";
        case EFBIG:
            return "файл превысил допустимый размер";
        case EROFS:
            return "диск или папка доступны только для чтения";
        case ENAMETOOLONG:
            return "слишком длинное имя файла";
        case ELOOP:
            return "слишком много символических ссылок в пути";
        case EMLINK:
            return "слишком много ссылок на файл";
        case EIO:
            return "ошибка ввода-вывода";
        case EAGAIN:
            return "файл занят другой программой";
        case ENOLCK:
            return "блокировка файла недоступна";
        case ENXIO:
        case ENODEV:
            return "это не обычный файл";
        case ETXTBSY:
        case EBUSY:
            return "файл занят";
        case EMFILE:
        case ENFILE:
            return "открыто слишком много файлов";
        case EEXIST:
            return "файл с таким именем уже существует";
        // A separate case for ENOTSUP would repeat this label and not compile.
        case EOPNOTSUPP:  // also ENOTSUP, the same number on Linux
            return "сетевая папка не поддерживает это действие";
        case ESTALE:
            return "сетевая папка недоступна";
        case ENOTCONN:
        case EHOSTDOWN:
        case EHOSTUNREACH:
        case ETIMEDOUT:
        case ECONNRESET:
        case ECONNABORTED:
        case ECONNREFUSED:
        case ENETDOWN:
        case ENETUNREACH:
        case ENETRESET:
            return "нет связи с сетевой папкой";
        case EREMOTEIO:
            return "ошибка ввода-вывода на сетевой папке";
        default:
            return nullptr;
    }
}

// The switch has no default, so a compiler that checks enum switches can point out a refusal added
// without a text.
const char* RefusalReason(FileRefusal refusal) {
    switch (refusal) {
        case FileRefusal::NotARegularFile:
            return "это не обычный файл (канал, устройство, сокет или папка)";
        case FileRefusal::NulInName:
            return "в имени файла есть нулевой символ";
        case FileRefusal::HiddenName:
            return "имя файла или папки начинается с точки; в скрытые файлы результаты не пишутся";
        case FileRefusal::NotAResultFile:
            return "файл не пуст и не является файлом результатов";
        case FileRefusal::LockTimedOut:
            return "файл занят другой программой, дождаться его освобождения не удалось";
        case FileRefusal::NameTooLong:
            return "слишком длинное имя файла";
        case FileRefusal::PathChanged:
            return "путь к файлу изменился во время записи: папку на нём подменили ссылкой";
        case FileRefusal::ShareLockTimedOut:
            return "файл занят другим компьютером (рядом с ним лежит файл блокировки .lock), "
                   "дождаться его освобождения не удалось";
        case FileRefusal::CannotReadBack:
            return "файл на сетевом диске закрыт для чтения, и записанный отчёт нельзя проверить";
        case FileRefusal::NotReadBack:
            return "записанный отчёт не читается обратно: файл на сетевом диске одновременно "
                   "изменяет другой компьютер";
        case FileRefusal::ForeignLockFile:
            return "рядом с ним лежит файл с тем же именем и окончанием .lock, оставленный не "
                   "этой программой; пока учитель не удалит этот файл, отчёты в этот файл "
                   "не записываются";
        case FileRefusal::LockFolderInTheWay:
            return "рядом с ним лежит папка с тем же именем и окончанием .lock; пока учитель не "
                   "удалит эту папку, отчёты в этот файл не записываются";
        case FileRefusal::LockTakenOver:
            return "компьютер долго не отвечал, и блокировку файла занял другой компьютер; "
                   "отчёт не записан, чтобы не испортить чужой";
        case FileRefusal::ShareFull:
            return "на сетевой папке нет свободного места";
        // None is no refusal: it gives null, which sends FileFailureReason on to the system's
        // error number.
        case FileRefusal::None:
            break;
    }
    return nullptr;
}

}  // namespace

// The refusal is looked up first, since Refused leaves errorNumber at 0 and the number would say
// nothing. System(ENOSPC) has refusal None, so the first lookup gives null and the second finds
// the text. A failure with neither set would read as error number 0, so ask failed() before
// calling this.
std::string FileFailureReason(const FileFailure& failure) {
    if (const char* reason = RefusalReason(failure.refusal)) {
        return Utf8ToCp1251(reason);
    }
    if (const char* reason = SystemReason(failure.errorNumber)) {
        return Utf8ToCp1251(reason);
    }
    return Utf8ToCp1251("системная ошибка № " + std::to_string(failure.errorNumber));
}

// Turns an error into ShareFull only on a share; a local disk keeps its own number, so ENOSPC
// there still reads as a full disk. The error comes in as a parameter, so the calls made here may
// change errno without harm.
FileFailure WriteFailureIn(const std::string& folder, int errorNumber) {
    const bool spaceOrIo = errorNumber == ENOSPC || errorNumber == EDQUOT || errorNumber == EIO ||
                           errorNumber == EREMOTEIO;
    // The error is tested first, so other failures never cost a look at the file system. A folder
    // that cannot be opened counts as local and keeps the system's error.
    if (!spaceOrIo || !SharedAcrossMachines(FileSystemKindAt(folder))) {
        return FileFailure::System(errorNumber);
    }
    // Here the error itself says there is no space, so the share is not asked again.
    if (errorNumber == ENOSPC) {
        return FileFailure::Refused(FileRefusal::ShareFull);
    }
    struct statvfs space {};
    // f_bavail counts the blocks open to ordinary users. The test of f_blocks keeps out file
    // systems that report no sizes: 1000 blocks with 0 available means full, while 0 blocks with 0
    // available tells nothing, and the I/O error stands. It stands too when statvfs fails.
    if ((errorNumber == EIO || errorNumber == EREMOTEIO) &&
        ::statvfs(folder.c_str(), &space) == 0 && space.f_blocks > 0 && space.f_bavail == 0) {
        return FileFailure::Refused(FileRefusal::ShareFull);
    }
    // EDQUOT on a share ends here as well, and keeps its own text about the quota.
    return FileFailure::System(errorNumber);
}

// Texts are not made unique: EACCES and EPERM share one, so it appears twice.
std::vector<std::string> FileFailureReasonTexts() {
    std::vector<std::string> texts;
    // The bound must stay above every number in SystemReason; the highest there, EDQUOT, is 122 on
    // common Linux machines.
    for (int error = 1; error < 200; ++error) {
        if (const char* reason = SystemReason(error)) {
            texts.emplace_back(reason);
        }
    }
    // Relies on the enumerators being consecutive, with ShareFull last. One added after it would
    // be left out of the list until this bound is moved.
    for (int refusal = static_cast<int>(FileRefusal::NotARegularFile);
         refusal <= static_cast<int>(FileRefusal::ShareFull); ++refusal) {
        if (const char* reason = RefusalReason(static_cast<FileRefusal>(refusal))) {
            texts.emplace_back(reason);
        }
    }
    // 9999 is outside the table, so this adds the fallback wording. It comes back as Windows-1251
    // and is converted to match the UTF-8 of the other entries.
    texts.push_back(Cp1251ToUtf8(FileFailureReason(FileFailure::System(9999))));
    return texts;
}

bool RefusedByShare(int errorNumber) {
    return errorNumber == EOPNOTSUPP || errorNumber == ENOTSUP || errorNumber == EPERM;
}

}  // namespace radix
