// Telling a share from a local disk.
#include "core/files/file_system_kind.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace radix {
namespace {

// Looks up real paths, so it passes only where the temporary folder, /dev/shm and the root are on
// no share.
TEST(FileSystemKindTest, LocalDisksAndMemoryAreNotShares) {
    testing::TempDir dir;
    for (const std::string& path :
         {dir.path().string(), std::string("/dev/shm"), std::string("/")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(FileSystemKindAt(path), FileSystemKind::Local);
    }
    // These take the kind as a value, so no FUSE mount is needed.
    EXPECT_FALSE(SharedAcrossMachines(FileSystemKind::Local));
    EXPECT_TRUE(SharedAcrossMachines(FileSystemKind::Fuse));
}

}  // namespace
}  // namespace radix
