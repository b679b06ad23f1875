#include <gtest/gtest.h>
#include <sys/stat.h>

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
        ASSERT_TRUE(SetFileTimes(path, c.access, c.modify));
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_atim.tv_sec, c.access);
        EXPECT_EQ(info.st_atim.tv_nsec, 0);
        EXPECT_EQ(info.st_mtim.tv_sec, c.modify);
        EXPECT_EQ(info.st_mtim.tv_nsec, 0);
    }
}

TEST_F(FileTimesTest, MissingFileFails) {
    EXPECT_FALSE(SetFileTimes((dir / "missing").string(), 1, 1));
}

}  // namespace
