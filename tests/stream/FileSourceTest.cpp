// The bottom layer: chunks of the file from where the header ended, with the
// file positions after each, and read errors reported rather than taken for
// the end.

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <streambuf>

#include "FailingStream.h"
#include "FakeBlocks.h"
#include "TestData.h"
#include "TestFiles.h"
#include "engine/stream/FileSource.h"

namespace {

TEST(FileSource, ChunksCarryTheFilePositionHeaderIncluded) {
    const std::string header = "HEADER LINES\n";
    const std::string payload = RandomBytes(2500);
    auto input = std::make_unique<std::istringstream>(header + payload);
    input->seekg(static_cast<std::streamoff>(header.size()));
    FileSource source(std::move(input), 1000);
    const Drained d = Drain(source);
    EXPECT_FALSE(d.error);
    EXPECT_EQ(d.bytes, payload);
    EXPECT_EQ(d.sizes, (std::vector<std::size_t>{1000, 1000, 500}));
    EXPECT_EQ(d.positions, (std::vector<std::int64_t>{1013, 2013, 2513, 2513}));
    // The end stays the end.
    EXPECT_TRUE(source.ReadBlock().bytes.empty());
}

TEST(FileSource, AGivenStartPositionCountsInstead) {
    FileSource source(std::make_unique<std::istringstream>("abc"), 2, 100);
    EXPECT_EQ(Drain(source).positions, (std::vector<std::int64_t>{102, 103, 103}));
}

TEST(FileSource, AReadErrorComesAfterTheBytesBeforeIt) {
    // (A chunk that the failure cuts short is lost inside istream::read.)
    FileSource source(std::make_unique<FailingStream>("readable"), 4);
    const Drained d = Drain(source);
    EXPECT_EQ(d.bytes, "readable");
    ASSERT_TRUE(d.error);
    EXPECT_EQ(*d.error, EngineErrc::CannotOpen);
    EXPECT_EQ(d.errorText.rfind("cannot read the backup", 0), 0u) << d.errorText;
    // It stays an error, never the end.
    EXPECT_THROW(source.ReadBlock(), EngineError);
}

TEST(FileSource, AFolderOpenedAsAFileIsAReadErrorWithItsErrno) {
    TempFolder dir;
    auto input = std::make_unique<std::ifstream>(dir.Path(), std::ios::binary);
    if (!input->is_open()) {
        GTEST_SKIP() << "this library refuses to open a folder";
    }
    FileSource source(std::move(input), kMiB);
    try {
        source.ReadBlock();
        FAIL() << "a folder read as a backup";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.Code(), EngineErrc::CannotOpen);
        EXPECT_EQ(e.SystemError(), EISDIR) << e.what();
    }
}

}  // namespace
