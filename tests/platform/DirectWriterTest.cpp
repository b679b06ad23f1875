// Writing around the page cache gives the same file as plain writes at the
// same offsets, however the pieces fall against blocks and the buffer.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/DirectWriter.h"
#include "platform/OutputFile.h"

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kBlock = DirectWriter::kBlock;

struct Piece {
    std::int64_t offset;
    std::size_t size;
};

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
        bytes[i] = static_cast<char>((at * 2654435761u) >> 13);
    }
    return bytes;
}

std::vector<Piece> Contiguous(std::int64_t from, std::size_t pieceSize, std::size_t count) {
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i < count; ++i) {
        pieces.push_back({from + static_cast<std::int64_t>(i * pieceSize), pieceSize});
    }
    return pieces;
}

class DirectWriterTest : public testing::TestWithParam<DirectCase> {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "dravik-direct-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    static std::string Contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path dir;
};

TEST_P(DirectWriterTest, GivesTheFilePlainWritesGive) {
    const DirectCase& c = GetParam();
    OutputFile plain;
    ASSERT_TRUE(plain.Open((dir / "plain").string()));
    OutputFile direct;
    ASSERT_TRUE(direct.Open((dir / "direct").string()));
    DirectWriter writer(c.bufferBlocks * kBlock);
    writer.Begin(direct);
    std::int64_t end = 0;
    for (const Piece& piece : c.pieces) {
        const std::string bytes = BytesAt(piece.offset, piece.size);
        ASSERT_TRUE(plain.WriteAt(bytes.data(), bytes.size(), piece.offset));
        ASSERT_TRUE(writer.Write(bytes.data(), bytes.size(), piece.offset)) << direct.Error();
        end = std::max(end, piece.offset + static_cast<std::int64_t>(piece.size));
    }
    ASSERT_TRUE(writer.End());
    // The size the file keeps track of counts the direct writes too.
    ASSERT_TRUE(direct.ExtendTo(end));
    ASSERT_TRUE(plain.Close());
    ASSERT_TRUE(direct.Close());
    const std::string expected = Contents(dir / "plain");
    const std::string written = Contents(dir / "direct");
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
}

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
    [](const auto& info) { return std::string(info.param.name); });

TEST(DirectWriter, AFailedWriteIsReportedWithItsReason) {
    if (access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "/dev/full is not available";
    }
    OutputFile file;
    ASSERT_TRUE(file.Open("/dev/full"));
    DirectWriter writer(kBlock);
    writer.Begin(file);
    const std::string bytes = BytesAt(0, 3 * kBlock);
    EXPECT_FALSE(writer.Write(bytes.data(), bytes.size(), 0));
    EXPECT_EQ(file.Error(), ENOSPC);
    writer.Drop();
}

TEST(DirectWriter, TheBufferServesOneFileAfterAnother) {
    const fs::path dir =
        fs::temp_directory_path() / ("dravik-direct-reuse-" + std::to_string(getpid()));
    fs::create_directories(dir);
    DirectWriter writer(2 * kBlock);
    for (const std::size_t size : {std::size_t{3 * kBlock + 5}, std::size_t{10}}) {
        const fs::path path = dir / std::to_string(size);
        OutputFile file;
        ASSERT_TRUE(file.Open(path.string()));
        writer.Begin(file);
        const std::string bytes = BytesAt(0, size);
        ASSERT_TRUE(writer.Write(bytes.data(), bytes.size(), 0));
        ASSERT_TRUE(writer.End());
        ASSERT_TRUE(file.Close());
        std::ifstream in(path, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
    }
    fs::remove_all(dir);
}

}  // namespace
