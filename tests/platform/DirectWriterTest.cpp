// Writing around the page cache gives the same file as plain writes at the
// same offsets, however the pieces fall against blocks and the buffer.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "FileSizeLimit.h"
#include "RowName.h"
#include "TestFiles.h"
#include "platform/DirectWriter.h"
#include "platform/OutputFile.h"

namespace {

namespace fs = std::filesystem;

// Signed, so that offsets built from it, such as 3 * kBlock, have the type of Piece::offset
// without a narrowing conversion.
constexpr std::int64_t kBlock = DirectWriter::kBlock;

struct Piece {
    std::int64_t offset;
    std::size_t size;
};

// bufferBlocks counts blocks, not bytes: the test multiplies it by kBlock for the writer. Pieces
// are written in the order listed, and a gap between two of them is written by neither side.
struct DirectCase {
    const char* name;
    std::size_t bufferBlocks;
    std::vector<Piece> pieces;
};

void PrintTo(const DirectCase& c, std::ostream* os) {
    *os << c.name;
}

// Bytes whose value depends on their offset, so a piece written one byte
// off shows.
std::string BytesAt(std::int64_t offset, std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint64_t at = static_cast<std::uint64_t>(offset) + i;
        // The product is 64 bits wide, and the cast keeps its bits 13 to 20. Offsets 0, 1 and 2
        // give 0, 187 and 119 (the last two are 324027 and 648055 modulo 256).
        bytes[i] = static_cast<char>((at * 2654435761u) >> 13);
    }
    return bytes;
}

// Each piece starts where the one before it ends: Contiguous(0, 1000, 30) gives the offsets 0,
// 1000 and so on to 29000, and the data ends at 30000.
std::vector<Piece> Contiguous(std::int64_t from, std::size_t pieceSize, std::size_t count) {
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i < count; ++i) {
        pieces.push_back({from + static_cast<std::int64_t>(i * pieceSize), pieceSize});
    }
    return pieces;
}

class DirectWriterTest : public testing::TestWithParam<DirectCase> {
protected:
    TempFolder dir;
};

// How a file ended, as the writer tells it.
struct Ending {
    int calls = 0;
    bool written = false;
    int error = 0;

    // The callback holds a pointer to this Ending, so the object must stay alive and in place
    // until the writer has called back. Counting the calls shows a second report, which the other
    // two fields would hide.
    DirectWriter::Done Recorder() {
        return [this](std::error_code failure) {
            ++calls;
            written = !failure;
            error = failure.value();
        };
    }
};

TEST_P(DirectWriterTest, GivesTheFilePlainWritesGive) {
    const DirectCase& c = GetParam();
    OutputFile plain;
    ASSERT_FALSE(plain.Open((dir / "plain").string()));
    OutputFile direct;
    ASSERT_FALSE(direct.Open((dir / "direct").string()));
    DirectWriter writer(c.bufferBlocks * kBlock);
    writer.Begin(std::move(direct));
    // Finish needs the file's length, which is the furthest end of a piece and not the sum of the
    // sizes, because holes count too: {0, kBlock} and {kBlock + 1, 10} end at kBlock + 11. Without
    // pieces it stays 0.
    std::int64_t end = 0;
    for (const Piece& piece : c.pieces) {
        const std::string bytes = BytesAt(piece.offset, piece.size);
        ASSERT_FALSE(plain.WriteAt(bytes.data(), bytes.size(), piece.offset));
        ASSERT_EQ(writer.Write(bytes.data(), bytes.size(), piece.offset), std::error_code());
        end = std::max(end, piece.offset + static_cast<std::int64_t>(piece.size));
    }
    Ending ending;
    // The last argument is checked below as the modification time. The two times differ by 100
    // seconds, so taking one for the other would fail the test.
    writer.Finish(end, 1500000100, 1500000000, ending.Recorder());
    // The file may still be under way when Finish returns, so its ending and its bytes are looked
    // at only after this.
    writer.Wait();
    ASSERT_FALSE(plain.Close());
    EXPECT_EQ(ending.calls, 1);
    EXPECT_TRUE(ending.written) << ending.error;
    const std::string expected = ReadFile(dir / "plain");
    const std::string written = ReadFile(dir / "direct");
    ASSERT_EQ(written.size(), expected.size());
    // Compared inside EXPECT_TRUE, so a mismatch does not print the bytes of both files.
    EXPECT_TRUE(written == expected);
    // The file clock's epoch is left to the implementation, so the expected Unix time is converted
    // to that clock before the two are compared.
    EXPECT_EQ(fs::last_write_time(dir / "direct").time_since_epoch(),
              std::chrono::file_clock::from_sys(
                  std::chrono::sys_seconds(std::chrono::seconds(1500000000)))
                  .time_since_epoch());
}

// In PiecesOfABlockAndOneByte piece i starts i bytes into block i, so seven pieces meet the block
// edges at seven different places. HoleRightAfterAFullBuffer leaves out the single byte at offset
// kBlock, just when the one-block buffer has been filled.
INSTANTIATE_TEST_SUITE_P(
    Pieces, DirectWriterTest,
    testing::Values(
        DirectCase{"Nothing", 2, {}}, DirectCase{"LessThanABlock", 2, {{0, 100}}},
        DirectCase{"WholeBlocksInOnePiece", 2, {{0, 2 * kBlock}}},
        DirectCase{"OnePieceLargerThanTheBuffer", 2, {{0, 5 * kBlock + 17}}},
        DirectCase{"SmallPiecesAcrossTheBuffer", 2, Contiguous(0, 1000, 30)},
        DirectCase{"PiecesOfABlockAndOneByte", 1, Contiguous(0, kBlock + 1, 7)},
        DirectCase{"StartsInsideABlock", 2, {{100, 3 * kBlock}}},
        DirectCase{"StartsAndEndsInsideOneBlock", 2, {{100, 200}}},
        DirectCase{"HolesBetweenRuns",
                   2,
                   {{0, 5000}, {3 * kBlock, kBlock}, {20000, 333}, {9 * kBlock + 1, 3 * kBlock}}},
        DirectCase{"HoleRightAfterAFullBuffer", 1, {{0, kBlock}, {kBlock + 1, 10}}},
        DirectCase{"OnlyALateRun", 3, {{10 * kBlock, 4 * kBlock + 5}}}),
    RowName());

// The failed file is removed when it is dropped.
TEST(DirectWriter, AFailedWriteIsReportedWithItsReason) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no file size limit to fail a write";
#else
    const TempFolder dir;
    const auto path = dir / "limited";
    OutputFile file;
    ASSERT_FALSE(file.Open(path.string()));
    DirectWriter writer(kBlock);
    writer.Begin(std::move(file));
    const std::string bytes = BytesAt(0, 3 * kBlock);
    // Set once the file is open, and allowing one block: the three blocks written below cannot fit
    // under it.
    const FileSizeLimit limit(kBlock);
    std::error_code failure = writer.Write(bytes.data(), bytes.size(), 0);
    // The first call may return before the failure is known. A second one, starting where the
    // first ended, gives the writer another chance to report it.
    if (!failure) {
        failure = writer.Write(bytes.data(), bytes.size(), bytes.size());
    }
    EXPECT_EQ(failure.value(), EFBIG);
    writer.Drop();
    // symlink_status looks at the name itself and reports a missing one as a status instead of
    // throwing.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
#endif
}

TEST(DirectWriter, TheBuffersServeOneFileAfterAnother) {
    const TempFolder dir;
    DirectWriter writer(2 * kBlock);
    std::vector<std::string> contents;
    // Sized before the loop and never grown: each recorder points at its element, and a
    // reallocation would leave those pointers dangling.
    std::vector<Ending> endings(4);
    for (std::size_t i = 0; i < endings.size(); ++i) {
        // Files 0 and 2 overfill the two-block buffer and end inside a block, while 1 and 3 hold
        // 10 bytes, so bytes left over from a long file would show in the short one after it.
        const std::size_t size = i % 2 == 0 ? 7 * kBlock + 5 : 10;
        OutputFile file;
        ASSERT_FALSE(file.Open((dir / std::to_string(i)).string()));
        writer.Begin(std::move(file));
        // The pattern starts at i although the file is written from 0, so the contents differ from
        // file to file and a mix-up shows.
        contents.push_back(BytesAt(static_cast<std::int64_t>(i), size));
        ASSERT_FALSE(writer.Write(contents.back().data(), size, 0));
        // Finished behind: the next file starts before this one is done.
        writer.Finish(static_cast<std::int64_t>(size), 0, 0, endings[i].Recorder());
    }
    writer.Wait();
    for (std::size_t i = 0; i < endings.size(); ++i) {
        EXPECT_EQ(endings[i].calls, 1) << i;
        EXPECT_TRUE(endings[i].written) << i;
        EXPECT_EQ(ReadFile(dir / std::to_string(i)), contents[i]) << i;
    }
}

}  // namespace
