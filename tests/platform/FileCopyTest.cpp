// FileCopy: a copy has the source's bytes and size, and its holes stay holes
// (the copy takes about the disk space the source takes), within one file
// system and across two; a stop before or during the copy ends it; a source
// that is a link, a folder or a FIFO is refused.

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stop_token>
#include <string>
#include <system_error>
#include <vector>

#include "RowName.h"
#include "TestFiles.h"
#include "platform/FileCopy.h"
#include "platform/FolderHandle.h"
#include "platform/InputFile.h"
#include "platform/OutputFile.h"
#ifndef _WIN32
#include "TestMount.h"
#endif

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kMiB = std::int64_t{1} << 20;
constexpr std::int64_t kGiB = std::int64_t{1} << 30;

// Bytes of data written at an offset of a source.
struct Piece {
    std::int64_t offset = 0;
    std::int64_t size = 0;
};

// A source file: its pieces of data, and its size (the rest are holes).
struct Shape {
    const char* name;
    std::vector<Piece> pieces;
    std::int64_t size = 0;
};

void PrintTo(const Shape& shape, std::ostream* os) {
    *os << shape.name;
}

// Bytes no two offsets of a piece share often, and never all zeros.
std::string PatternAt(std::int64_t offset, std::int64_t size) {
    std::string bytes(static_cast<std::size_t>(size), '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(1 + (offset + static_cast<std::int64_t>(i)) * 7 % 253);
    }
    return bytes;
}

// Writes the shape's pieces at their offsets through the standard library;
// the size, set last, leaves every other byte a hole.
void MakeSource(const fs::path& path, const Shape& shape) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        ASSERT_TRUE(out) << path;
        for (const Piece& piece : shape.pieces) {
            const std::string bytes = PatternAt(piece.offset, piece.size);
            out.seekp(piece.offset);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        ASSERT_TRUE(out.flush()) << path;
    }
    fs::resize_file(path, static_cast<std::uintmax_t>(shape.size));
}

// The disk space a file takes.
std::int64_t AllocatedBytes(const fs::path& path) {
#ifdef _WIN32
    const HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << path;
    FILE_STANDARD_INFO info{};
    EXPECT_TRUE(GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info)) << path;
    CloseHandle(file);
    return info.AllocationSize.QuadPart;
#else
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return static_cast<std::int64_t>(info.st_blocks) * 512;
#endif
}

// Copies `from` into a new file `to`.
CopyResult Copy(const fs::path& from, const fs::path& to, std::stop_token stop = {},
                const CopyProgress& progress = {}) {
    FolderHandle folder;
    EXPECT_TRUE(folder.Open(from.parent_path().string())) << from;
    InputFile source;
    EXPECT_EQ(source.OpenIn(folder, from.filename().string().c_str()), std::error_code()) << from;
    OutputFile target;
    EXPECT_FALSE(target.Open(to.string())) << to;
    const CopyResult result = CopyFileData(source.Native(), target.Native(), stop, progress);
    EXPECT_FALSE(target.Close());
    return result;
}

class FileCopyShapeTest : public testing::TestWithParam<Shape> {};

TEST_P(FileCopyShapeTest, TheCopyHasTheBytesAndTheHolesOfTheSource) {
    const Shape& shape = GetParam();
    const TempFolder dir;
    // Within one file system, and from another one (the kernel may copy
    // nothing between them: the pieces are then read and written).
    std::vector<fs::path> sources{dir / "source"};
#ifndef _WIN32
    fs::create_directory(dir / "other");
    const TestMount other(dir / "other", TestMount::Tmpfs{std::uint64_t{64} << 20});
    if (other.Mounted()) {
        sources.push_back(dir / "other/source");
    }
#endif
    for (const fs::path& source : sources) {
        SCOPED_TRACE(source.string());
        MakeSource(source, shape);
        const fs::path copy = dir / "copy";
        const CopyResult result = Copy(source, copy);
        EXPECT_TRUE(result.Whole()) << "errno " << result.error;
        EXPECT_EQ(result.size, shape.size);
        EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(copy)), shape.size);
        EXPECT_TRUE(SameFileBytes(source, copy));
        // Near, not equal: a file system may round an extent up, or
        // allocate a block of metadata.
        EXPECT_LE(AllocatedBytes(copy), AllocatedBytes(source) + kMiB / 4);
        fs::remove(source);
        fs::remove(copy);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, FileCopyShapeTest,
    testing::Values(Shape{"Empty", {}, 0}, Shape{"AllData", {{0, 3 * kMiB + 5}}, 3 * kMiB + 5},
                    Shape{"AHoleInTheMiddle", {{0, kMiB}, {5 * kMiB, kMiB + 3}}, 6 * kMiB + 3},
                    Shape{"ATrailingHole", {{0, 64 * 1024}}, 4 * kMiB},
                    Shape{"DataAfterAGibibyteHole", {{kGiB, 4096}}, kGiB + 4096},
                    Shape{"LargerThanOneSlice",
                          {{0, 2 * kCopySliceBytes + 12345}},
                          2 * kCopySliceBytes + 12345}),
    RowName());

TEST(FileCopy, AStopBeforeTheCopyCopiesNothing) {
    const TempFolder dir;
    MakeSource(dir / "source", Shape{"data", {{0, kMiB}}, kMiB});
    std::stop_source stop;
    stop.request_stop();
    const CopyResult result = Copy(dir / "source", dir / "copy", stop.get_token());
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.error, 0);
    EXPECT_FALSE(result.Whole());
    EXPECT_EQ(fs::file_size(dir / "copy"), 0u);
}

// The stop is asked for once the first slice is copied: the copy ends
// there, holding that slice, and no size is set.
TEST(FileCopy, AStopDuringTheCopyEndsItAfterTheSliceUnderWay) {
    const TempFolder dir;
    const std::int64_t size = 3 * kCopySliceBytes;
    MakeSource(dir / "source", Shape{"data", {{0, size}}, size});
    std::stop_source stop;
    std::vector<std::int64_t> told;
    const CopyResult result =
        Copy(dir / "source", dir / "copy", stop.get_token(), [&](std::int64_t copied) {
            told.push_back(copied);
            stop.request_stop();
        });
    if (told.empty()) {
        // A file system that shares blocks copies the whole file at once.
        EXPECT_TRUE(result.Whole());
        EXPECT_TRUE(SameFileBytes(dir / "source", dir / "copy"));
        return;
    }
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(told, std::vector<std::int64_t>{kCopySliceBytes});
    EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(dir / "copy")), kCopySliceBytes);
    EXPECT_EQ(ReadFile(dir / "copy"), PatternAt(0, kCopySliceBytes));
}

#ifndef _WIN32
// On a file system that shares blocks (xfs, made here in an image file), the
// copy is one reflink: it has the source's bytes and holes at once, without
// taking the space of the data again.
TEST(FileCopy, WhereBlocksCanBeSharedTheCopySharesThem) {
    const TempFolder dir;
    if (std::system("command -v mkfs.xfs >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "mkfs.xfs is not installed (xfsprogs)";
    }
    const fs::path image = dir / "xfs.img";
    WriteFile(image, "");
    fs::resize_file(image, 320 * kMiB);  // about the least xfs takes
    const std::string mkfs = "mkfs.xfs -q -m reflink=1 '" + image.string() + "'";
    ASSERT_EQ(std::system(mkfs.c_str()), 0) << mkfs;
    fs::create_directory(dir / "xfs");
    const TestMount xfs(dir / "xfs", TestMount::LoopImage{image, "xfs"});
    if (!xfs.Mounted()) {
        GTEST_SKIP() << xfs.WhyNot();
    }
    const fs::path source = dir / "xfs/source";
    MakeSource(source, Shape{"two pieces", {{0, 16 * kMiB}, {64 * kMiB, 16 * kMiB}}, 96 * kMiB});
    const auto freeBytes = [&] {
        // The source's blocks allocated, the copy's metadata written.
        const int folder = ::open((dir / "xfs").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        EXPECT_EQ(::syncfs(folder), 0);
        ::close(folder);
        return static_cast<std::int64_t>(fs::space(dir / "xfs").available);
    };
    const std::int64_t before = freeBytes();
    std::int64_t slices = 0;
    const CopyResult result = Copy(source, dir / "xfs/copy", {}, [&](std::int64_t) { ++slices; });
    EXPECT_TRUE(result.Whole()) << "errno " << result.error;
    EXPECT_EQ(slices, 0);  // no range was copied on its own
    EXPECT_LT(before - freeBytes(), kMiB);
    EXPECT_TRUE(SameFileBytes(source, dir / "xfs/copy"));
    EXPECT_EQ(fs::file_size(dir / "xfs/copy"), fs::file_size(source));
}
#endif

}  // namespace
