// Saving a work where a share refuses what a local disk allows: the roads a save falls back
// to, one error number at a time, through the file calls' seam.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "core/file_calls.h"
#include "core/file_failure.h"
#include "core/posix_file.h"
#include "core/work_file.h"
#include "test_support.h"

namespace radix {
namespace {

namespace fs = std::filesystem;
using testing::DefaultFieldTexts;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// The errors the acted-out share gives: 0 lets the call through.
struct Refusals {
    int inPlaceOpen = 0;  // an open for writing that does not empty the file
    int plainOpen = 0;    // an open that empties the file
    int fchmod = 0;
    int rename = 0;
};
Refusals refusals;

int Fail(int error) {
    errno = error;
    return -1;
}

int ShareOpen(const char* path, int flags, mode_t mode) {
    int error = (flags & O_TRUNC) != 0 ? refusals.plainOpen : refusals.inPlaceOpen;
    return error != 0 ? Fail(error) : ::open(path, flags, mode);
}
int ShareFchmod(int fd, mode_t mode) {
    return refusals.fchmod != 0 ? Fail(refusals.fchmod) : ::fchmod(fd, mode);
}
int ShareRename(const char* from, const char* to) {
    return refusals.rename != 0 ? Fail(refusals.rename) : ::rename(from, to);
}

class WorkSaveFallbacksTest : public ::testing::Test {
protected:
    void SetUp() override {
        FileCalls calls = SystemFileCalls();
        calls.open = ShareOpen;
        calls.fchmod = ShareFchmod;
        calls.rename = ShareRename;
        ReplaceFileCallsForTesting(calls);
    }
    void TearDown() override { ReplaceFileCallsForTesting(SystemFileCalls()); }

    TempDir dir;
};

TEST_F(WorkSaveFallbacksTest, ASaveTheShareRefusesTheSaferRoadsForIsWrittenPlainly) {
    const auto lines = DefaultFieldTexts();
    const std::string saved = testing::JoinLines({lines.begin(), lines.end()});
    const std::string old = "old work\r\n";
    // ENOTSUP is EOPNOTSUPP on Linux: the rows with the one stand for the other.
    static_assert(ENOTSUP == EOPNOTSUPP);
    struct Case {
        const char* name;
        bool existing;
        Refusals refused;
        bool written;
    } cases[] = {
        {"NewFile/ModeRefused/EOPNOTSUPP", false, {.fchmod = EOPNOTSUPP}, true},
        {"NewFile/ModeRefused/EPERM", false, {.fchmod = EPERM}, true},
        {"NewFile/RenameRefused/EOPNOTSUPP", false, {.rename = EOPNOTSUPP}, true},
        {"NewFile/RenameRefused/EPERM", false, {.rename = EPERM}, true},
        {"NewFile/ModeFailed/EIO", false, {.fchmod = EIO}, false},
        {"NewFile/PlainWriteRefusedToo/EIO",
         false,
         {.plainOpen = EIO, .fchmod = EOPNOTSUPP},
         false},
        // As gvfs over SMB: neither the in-place open nor the temporary file's mode.
        {"Existing/InPlaceAndModeRefused/EOPNOTSUPP",
         true,
         {.inPlaceOpen = EOPNOTSUPP, .fchmod = EOPNOTSUPP},
         true},
        {"Existing/InPlaceAndModeRefused/EPERM",
         true,
         {.inPlaceOpen = EPERM, .fchmod = EPERM},
         true},
        {"Existing/InPlaceRefused/EOPNOTSUPP", true, {.inPlaceOpen = EOPNOTSUPP}, true},
        {"Existing/ModeRefused/EOPNOTSUPP", true, {.fchmod = EOPNOTSUPP}, true},
        {"Existing/InPlaceAndRenameRefused/EOPNOTSUPP",
         true,
         {.inPlaceOpen = EOPNOTSUPP, .rename = EOPNOTSUPP},
         true},
        {"Existing/InPlaceFailed/EIO", true, {.inPlaceOpen = EIO}, false},
        {"Existing/InPlaceFailed/ESTALE", true, {.inPlaceOpen = ESTALE}, false},
        {"Existing/PlainWriteRefusedToo/ESTALE",
         true,
         {.inPlaceOpen = EOPNOTSUPP, .plainOpen = ESTALE, .fchmod = EOPNOTSUPP},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("test.exm");
        fs::remove(path);
        if (c.existing) {
            WriteBytes(path, old);
            ::chmod(path.c_str(), 0640);
        }
        refusals = c.refused;
        EXPECT_EQ(WriteWorkFile(HostPath(path), lines), c.written);
        refusals = {};
        if (c.written) {
            EXPECT_EQ(ReadBytes(path), saved);
        } else {
            EXPECT_EQ(fs::exists(path), c.existing);
            EXPECT_EQ(ReadBytes(path), c.existing ? old : "");
        }
        struct stat info {};
        if (c.existing && ::stat(path.c_str(), &info) == 0) {
            EXPECT_EQ(info.st_mode & 07777, 0640u);
        }
        // No temporary file is left beside the work.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
                  fs::exists(path) ? 1 : 0);
    }
}

// The errors a share gives, told in Russian as every other reason is.
TEST(ShareFailureReasonsTest, EveryErrorAShareGivesHasARussianReason) {
    for (int error : {EEXIST, EOPNOTSUPP, ENOTSUP, ESTALE, EIO, ENOTCONN, ECONNRESET, ETIMEDOUT,
                      EHOSTUNREACH, ENETUNREACH, EREMOTEIO}) {
        SCOPED_TRACE(SystemErrorText(error));
        std::string reason = FileFailureReason(FileFailure::System(error));
        EXPECT_NE(reason, SystemErrorText(error));
        EXPECT_TRUE(std::any_of(reason.begin(), reason.end(), [](char c) {
            return static_cast<unsigned char>(c) >= 0xC0;
        })) << Cp1251ToUtf8(reason);
    }
}

}  // namespace
}  // namespace radix
