// Making folders: what stands in the way is told as Linux tells it, on
// either system.

#include <gtest/gtest.h>

#include <cerrno>

#include "TestFiles.h"
#include "platform/Folders.h"

namespace {

TEST(CreateFolders, MakesEveryLevelAndTellsWhatStandsInTheWay) {
    const TempFolder dir;
    WriteFile(dir / "file", "f");
    const struct {
        const char* path;
        int error;  // 0: made, or there already
    } cases[] = {
        {"new/deeper/deepest", 0},  // made with its parents
        {"new/deeper", 0},          // there already
        {"file", ENOTDIR},          // a file in the folder's place
        {"file/sub", ENOTDIR},      // a file above it
        {"file/sub/more", ENOTDIR},
    };
    for (const auto& c : cases) {
        const std::string path = (dir.Path() / c.path).string();
        EXPECT_EQ(CreateFolders(path).value(), c.error) << c.path;
        if (c.error == 0) {
            EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / c.path)) << c.path;
        }
    }
    EXPECT_EQ(CreateFolders("").value(), EINVAL);
}

}  // namespace
