// The one road for outputs: which targets it replaces and which it leaves alone, and the
// Russian reason it gives for each refusal.
#include "core/files/output_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "core/files/file_failure.h"
#include "core/text/cp1251.h"
#include "output_targets.h"
#include "test_support.h"

namespace radix {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TempDir;

// Each kind of target gets a folder of its own: the node is made, its identity noted, the output
// written, and then either the identity or the new content is compared.
TEST(OutputFileTest, ReplacesOnlyARegularFileAndLeavesAnyOtherNodeAsItWas) {
    const std::string content = "%PDF-1.4 new output\n";
    for (const testing::OutputTarget& target : testing::AllOutputTargets()) {
        SCOPED_TRACE(target.name);
        TempDir dir;
        const std::string path = dir.File("output.pdf");
        int socketFd = -1;
        if (!testing::MakeOutputTarget(target.kind, path, socketFd)) {
            // Only root makes a device node.
            if (target.kind != testing::TargetKind::CharDevice || ::geteuid() == 0) {
                ADD_FAILURE() << "cannot make the target here";
            }
            continue;
        }
        // Must come before the write. The identity holds the inode and the change time, so even a
        // like node put in its place would show.
        const std::string before = testing::NodeIdentity(path);
        const FileFailure failure = WriteOutputFile(HostPath(path), content);
        if (target.refused) {
            EXPECT_EQ(failure, FileFailure::Refused(FileRefusal::NotARegularFile));
            EXPECT_EQ(testing::NodeIdentity(path), before);
            const std::string reason = Cp1251ToUtf8(FileFailureReason(failure));
            EXPECT_EQ(reason, "это не обычный файл (канал, устройство, сокет или папка)");
        } else {
            EXPECT_FALSE(failure.failed()) << Cp1251ToUtf8(FileFailureReason(failure));
            EXPECT_EQ(ReadBytes(path), content);
        }
        // Reading through the path would succeed for a plain file too, so the link and its target
        // are each checked.
        if (target.kind == testing::TargetKind::LinkToRegular) {
            EXPECT_TRUE(fs::is_symlink(path)) << "the link itself was replaced";
            EXPECT_EQ(ReadBytes(path + ".target"), content);
        }
        // The test's own names are output.pdf and output.pdf.target, so a name with a leading dot
        // can only come from the write, refused or not.
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
        }
        // Kept open until here so that the socket stays bound during the write; other kinds leave
        // -1.
        if (socketFd >= 0) {
            ::close(socketFd);
        }
    }
}

TEST(OutputFileTest, ALinkToANodeThatIsNoFileIsRefusedAndTheFileKeepsItsMode) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    // The relative target is resolved from the link's own folder, so this leads to the fifo beside
    // it.
    ASSERT_EQ(::symlink("fifo", dir.File("link.csv").c_str()), 0);
    // What the link leads to decides, not the link: one to a regular file is accepted above.
    EXPECT_EQ(WriteOutputFile(HostPath(dir.File("link.csv")), "a"),
              FileFailure::Refused(FileRefusal::NotARegularFile));
    EXPECT_TRUE(fs::is_fifo(dir.File("fifo")));
    EXPECT_TRUE(fs::is_symlink(dir.File("link.csv")));

    // A file replaced keeps the mode the teacher gave it.
    const std::string shared = dir.File("shared.csv");
    testing::WriteBytes(shared, "old");
    // Set by chmod because the umask would cut a mode given at creation; 0640 also differs from
    // the 0644 a new file commonly gets.
    ASSERT_EQ(::chmod(shared.c_str(), 0640), 0);
    ASSERT_FALSE(WriteOutputFile(HostPath(shared), "new").failed());
    EXPECT_EQ(fs::status(shared).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // A missing parent folder is not created, and comes back as the system's error, not as a
    // refusal.
    EXPECT_EQ(WriteOutputFile(HostPath(dir.File("нет/x.csv")), "a"), FileFailure::System(ENOENT));
}

}  // namespace
}  // namespace radix
