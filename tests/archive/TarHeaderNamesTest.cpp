// The names of tar entries are read from the archive's own header bytes,
// whatever the blocks the stream comes in: a header chain that spans many
// blocks, begins in a block already let go or follows a large file still
// gives the bytes of the name, never the library's composed form.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RecordingSink.h"
#include "TarBuilder.h"
#include "TarFields.h"
#include "engine/archive/ArchiveExtractor.h"

namespace {

// Blocks of a fixed size, each in one buffer that the next block overwrites,
// as the stream's own layers do: bytes kept past their block are copies.
class ReusedBlocks : public BlockStream {
public:
    ReusedBlocks(std::string bytes, std::size_t size) : bytes(std::move(bytes)), size(size) {}

    Block ReadBlock() override {
        std::fill(buffer.begin(), buffer.end(), '\xAA');  // the last block's bytes are gone
        const std::size_t length = std::min(size, bytes.size() - at);
        buffer.assign(bytes, at, length);
        at += length;
        return {buffer, static_cast<std::int64_t>(at)};
    }

private:
    std::string bytes;
    std::size_t size;
    std::size_t at = 0;
    std::string buffer;
};

const std::string kNfd = "e\xCC\x81";  // e and a combining acute accent

// A hard link whose ustar link field holds `target` (a pax linkpath before
// it names the real one).
std::string HardLinkTo(const std::string& name, const std::string& target) {
    constexpr std::size_t kLinkField = 157;
    std::string header = RawTarHeader(name, 0, '1');
    header.replace(kLinkField, target.size(), target);
    tarfields::SetChecksum(header.data());
    return header;
}

TEST(TarHeaderNamesTest, NamesAreTheHeaderBytesInBlocksOfEverySize) {
    const std::string longFolder(150, 'l');
    const std::string tar =
        // A long pax header: the chain spans many small blocks.
        RawPaxHeader({"comment=" + std::string(3000, 'c'), "path=pax-" + kNfd}) +
        RawTarHeader("x", 1) + RawTarData("1") +
        // A large file, then names right after its data.
        RawTarHeader("big-" + kNfd, 200000) + RawTarData(std::string(200000, 'b')) +
        RawTarHeader("././@LongLink", static_cast<std::int64_t>(longFolder.size() + 5), 'L') +
        RawTarData(longFolder + "/" + kNfd + std::string(1, '\0')) + RawTarHeader("y", 1) +
        RawTarData("2") + RawTarHeader("ustar-" + kNfd, 0) +
        RawPaxHeader({"linkpath=big-" + kNfd}) + HardLinkTo("link", "placeholder") + RawTarEnd();
    const std::vector<std::string> names = {"pax-" + kNfd, "big-" + kNfd, longFolder + "/" + kNfd,
                                            "ustar-" + kNfd, "link"};
    for (const std::size_t size : {1u, 7u, 100u, 511u, 512u, 513u, 4096u, 65536u, 1u << 20}) {
        SCOPED_TRACE(size);
        ReusedBlocks blocks(tar, size);
        ExtractOptions options;
        ArchiveExtractor archive(blocks, options);
        RecordingSink sink;
        const ExtractTotals totals = archive.List(sink);
        EXPECT_EQ(totals.end, EndReason::Complete);
        std::vector<std::string> told;
        for (const EntryOutcome& outcome : sink.outcomes) {
            told.push_back(outcome.name);
        }
        EXPECT_EQ(told, names);
        // The hard link names the NFD file it links to: it is a copy of it.
        ASSERT_EQ(sink.outcomes.size(), names.size());
        EXPECT_EQ(sink.outcomes.back().type, EntryType::HardLink);
        EXPECT_EQ(sink.outcomes.back().kind, OutcomeKind::Written);
    }
}

}  // namespace
