/*
 * Drives OutputFile against real files: a test opens a path, writes byte ranges at chosen offsets,
 * closes, and reads the result back through an ordinary ifstream. Opening, writing, ending and
 * closing hand back an error code that is false on success, so ASSERT_FALSE marks a step that must
 * work. The tables and refusal tests compare the code's value with errno numbers. Contents are
 * compared after Close. A fresh folder per test keeps the files apart.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "FileSizeLimit.h"
#include "TestFiles.h"
#include "platform/FolderHandle.h"
#include "platform/OutputFile.h"

namespace {

namespace fs = std::filesystem;

class OutputFileTest : public testing::Test {
protected:
    void SetUp() override { dir = MakeTempFolder("dravik-outputfile"); }
    // The error_code overload keeps remove_all from throwing, so a folder that can't be removed
    // does not fail the test.
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    std::string PathOf(const std::string& name) const { return (dir / name).string(); }

    // Binary mode keeps line ends and NUL bytes as they are on disk. A file that can't be opened
    // reads as an empty string.
    static std::string Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path dir;
};

TEST_F(OutputFileTest, WritesAtOffsetsLeavingZeroedHoles) {
    const std::string path = PathOf("data.bin");
    OutputFile file;
    ASSERT_FALSE(file.Open(path));
    EXPECT_TRUE(file.IsOpen());
    // The later range goes first: bytes 5 to 7, then 0 to 1. Bytes 2 to 4 are never written and
    // must read as zeros, which makes 8 bytes in all.
    ASSERT_FALSE(file.WriteAt("abc", 3, 5));
    ASSERT_FALSE(file.WriteAt("xy", 2, 0));
    ASSERT_FALSE(file.WriteAt("", 0, 100));  // nothing to write, no growth
    ASSERT_FALSE(file.Close());
    EXPECT_FALSE(file.IsOpen());
    // The explicit length is needed because the expected text holds NULs, where a plain literal
    // would stop after "xy".
    EXPECT_EQ(Contents(path), std::string("xy\0\0\0abc", 8));
}

TEST_F(OutputFileTest, LargeWriteArrivesWhole) {
    const std::string path = PathOf("large.bin");
    std::string data(3 * 1024 * 1024 + 7, '\0');
    // The pattern repeats every 251 bytes, a prime, so a piece that is lost, repeated or shifted
    // by a power of two shows up in the comparison.
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<char>(i * 31 % 251);
    }
    OutputFile file;
    ASSERT_FALSE(file.Open(path));
    ASSERT_FALSE(file.WriteAt(data.data(), data.size(), 0));
    ASSERT_FALSE(file.Close());
    EXPECT_EQ(Contents(path), data);
}

// The file ends where it is told: a trailing hole after the data, and
// whatever was written past the end cut off.
TEST_F(OutputFileTest, EndAtGivesTheFileItsLength) {
    const std::string path = PathOf("sparse.bin");
    OutputFile file;
    ASSERT_FALSE(file.Open(path));
    ASSERT_FALSE(file.WriteAt("abc", 3, 0));
    ASSERT_FALSE(file.EndAt(10));
    EXPECT_EQ(fs::file_size(path), 10u);
    // Ending the file again at the length it already has must succeed and change nothing.
    ASSERT_FALSE(file.EndAt(10));
    ASSERT_FALSE(file.Close());
    EXPECT_EQ(Contents(path), std::string("abc\0\0\0\0\0\0\0", 10));

    const std::string longer = PathOf("longer.bin");
    ASSERT_FALSE(file.Open(longer));
    ASSERT_FALSE(file.WriteAt("abcdefgh", 8, 0));
    ASSERT_FALSE(file.EndAt(3));
    ASSERT_FALSE(file.Close());
    EXPECT_EQ(Contents(longer), "abc");
}

TEST_F(OutputFileTest, OpenTruncatesExistingFile) {
    const std::string path = PathOf("old.bin");
    // The temporary stream closes at the end of this statement, so the old contents are on disk
    // before Open truncates them. They are longer than "new", so leftovers would show.
    std::ofstream(path, std::ios::binary) << "previous contents";
    OutputFile file;
    ASSERT_FALSE(file.Open(path));
    ASSERT_FALSE(file.WriteAt("new", 3, 0));
    ASSERT_FALSE(file.Close());
    EXPECT_EQ(Contents(path), "new");
}

TEST_F(OutputFileTest, OpenFailuresReportErrno) {
    std::ofstream(PathOf("plain")) << "x";
    // For "plain/missing/child.bin" the path already fails at "plain", a file, before "missing" is
    // looked up, hence ENOTDIR and not ENOENT.
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {dir.string(), EISDIR},
        {PathOf("missing/child.bin"), ENOENT},
        {PathOf("plain/child.bin"), ENOTDIR},  // a file where a folder is needed
        {PathOf("plain/missing/child.bin"), ENOTDIR},
        {"", ENOENT},
    };
    for (const auto& c : cases) {
        OutputFile file;
        EXPECT_EQ(file.Open(c.path).value(), c.error) << c.path;
        EXPECT_FALSE(file.IsOpen()) << c.path;
    }
}

TEST_F(OutputFileTest, WriteFailureIsReported) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no file size limit to fail a write";
#else
    OutputFile file;
    ASSERT_FALSE(file.Open(PathOf("limited")));
    const FileSizeLimit limit(2);
    // The write that runs into the limit may be this one or the next, which starts at offset 3;
    // whichever fails first must give EFBIG.
    std::error_code failure = file.WriteAt("abc", 3, 0);
    if (!failure) {
        failure = file.WriteAt("abc", 3, 3);
    }
    EXPECT_EQ(failure.value(), EFBIG);
    file.Discard();
    // symlink_status looks at the entry itself without following links, so this holds only if
    // Discard left nothing under the name.
    EXPECT_FALSE(fs::exists(fs::symlink_status(PathOf("limited"))));
#endif
}

// Writing or setting the length needs an open file, but closing one that was never opened counts
// as success.
TEST_F(OutputFileTest, OperationsOnClosedFileFail) {
    OutputFile file;
    EXPECT_EQ(file.WriteAt("a", 1, 0).value(), EBADF);
    EXPECT_EQ(file.EndAt(1).value(), EBADF);
    EXPECT_FALSE(file.Close());
}

TEST_F(OutputFileTest, NegativeOffsetsAreRejected) {
    OutputFile file;
    ASSERT_FALSE(file.Open(PathOf("neg.bin")));
    EXPECT_EQ(file.WriteAt("a", 1, -1).value(), EINVAL);
    EXPECT_EQ(file.EndAt(-1).value(), EINVAL);
}

// The second Open comes without a Close. The write must then land in the second file and leave
// nothing in the first.
TEST_F(OutputFileTest, ReopeningClosesThePreviousFile) {
    OutputFile file;
    ASSERT_FALSE(file.Open(PathOf("first.bin")));
    ASSERT_FALSE(file.Open(PathOf("second.bin")));
    ASSERT_FALSE(file.WriteAt("2", 1, 0));
    ASSERT_FALSE(file.Close());
    EXPECT_EQ(Contents(PathOf("first.bin")), "");
    EXPECT_EQ(Contents(PathOf("second.bin")), "2");
}

// A file created by name in a held folder lands in that folder, and the
// handle stays usable for the next one; a path that is no folder gives none.
TEST_F(OutputFileTest, FilesCanBeCreatedByNameInAHeldFolder) {
    fs::create_directories(dir / "sub");
    FolderHandle folder;
    ASSERT_TRUE(folder.Open(PathOf("sub")));
    EXPECT_EQ(folder.Path(), PathOf("sub"));
    for (const char* name : {"one.txt", "two.txt"}) {
        OutputFile file;
        ASSERT_FALSE(file.CreateIn(folder, name));
        // Both names have more than three characters, so the first three, "one" and "two", serve
        // as distinct contents.
        ASSERT_FALSE(file.WriteAt(name, 3, 0));
        ASSERT_FALSE(file.Close());
        EXPECT_EQ(Contents(PathOf(std::string("sub/") + name)), std::string(name, 3));
    }

    std::ofstream(PathOf("plain")) << "x";
    for (const std::string& notAFolder : {PathOf("plain"), PathOf("missing")}) {
        // The handle still holds "sub" on the first round. A failed Open must let go of it too,
        // leaving the handle closed with an empty path.
        EXPECT_FALSE(folder.Open(notAFolder)) << notAFolder;
        EXPECT_FALSE(folder.IsOpen());
        EXPECT_TRUE(folder.Path().empty());
    }
}

}  // namespace
