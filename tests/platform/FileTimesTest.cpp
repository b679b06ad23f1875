#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/FileTimes.h"

namespace {

namespace fs = std::filesystem;

class FileTimesTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "dravik-filetimes-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    fs::path dir;
};

TEST_F(FileTimesTest, SetsAccessAndModificationSeconds) {
    const std::string path = (dir / "f.txt").string();
    std::ofstream(path) << "x";
    const struct {
        std::int64_t access;
        std::int64_t modify;
    } cases[] = {{1'600'000'000, 1'500'000'000}, {0, 0}, {4'102'444'800, 86'400}};
    for (const auto& c : cases) {
        const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(SetFileTimes(fd, c.access, c.modify));
        // Closing the file after its times are set leaves them as set.
        ASSERT_EQ(close(fd), 0);
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_atim.tv_sec, c.access);
        EXPECT_EQ(info.st_atim.tv_nsec, 0);
        EXPECT_EQ(info.st_mtim.tv_sec, c.modify);
        EXPECT_EQ(info.st_mtim.tv_nsec, 0);
    }
}

TEST_F(FileTimesTest, NoOpenFileFails) {
    EXPECT_FALSE(SetFileTimes(-1, 1, 1));
}

}  // namespace
