// How an archive ends, told by the engine alike on every system: its end
// marker, none, data after it, or no archive at all. The tars are made byte
// by byte, not by the library that reads them.

#include <string>
#include <vector>

#include "ExtractorFixture.h"
#include "RowName.h"

namespace {

// Two whole entries with no end marker, so each case appends its own ending or, for "NoMarker",
// none.
std::string TwoEntries() {
    return RawTarHeader("a.txt", 5) + RawTarData("alpha") + RawTarHeader("b.txt", 4) +
           RawTarData("beta");
}

struct EndCase {
    const char* name;
    std::string payload;  // the plain archive stream
    EndReason end;
    std::int64_t afterEndMarker;
    // When false, only the error code is checked; end and afterEndMarker are never compared.
    bool opens = true;  // false: no archive
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in EndCase's namespace;
// failures then show the name instead of the payload's bytes.
void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class ArchiveEnd : public ExtractorFixture, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ArchiveEnd, IsToldWhateverTheBlocksAndTheCompression) {
    const EndCase& c = GetParam();
    for (const Compression compression : {Compression::None, Compression::Zlib}) {
        // Blocks of 100 bytes split every 512-byte tar header and the end marker across reads; 1
        // MiB holds any of these payloads whole.
        for (const std::uint32_t chunk : {std::uint32_t{100}, std::uint32_t{0x100000}}) {
            SCOPED_TRACE(std::string(compression == Compression::None ? "plain" : "zlib") +
                         ", blocks of " + std::to_string(chunk));
            BackupLayout layout;
            layout.compression = compression;
            payloadOptions.chunkSize = chunk;
            // All four passes share one fixture, so the last pass's backup, error and files must
            // go first, or Tree() could pass on old files.
            backup.reset();
            openError.reset();
            std::filesystem::remove_all(out);
            std::filesystem::create_directories(out);
            ASSERT_TRUE(OpenBackup(c.payload, layout));
            if (!c.opens) {
                // Opening succeeds even for an empty payload; the missing archive shows only once
                // extraction starts.
                try {
                    Extract();
                    ADD_FAILURE() << "extracted";
                } catch (const EngineError& error) {
                    EXPECT_EQ(error.Code(), EngineErrc::NoArchive);
                }
                continue;
            }
            EXPECT_EQ(Extract(), 2);
            EXPECT_EQ(totals.end, c.end);
            EXPECT_EQ(totals.afterEndMarker, c.afterEndMarker);
            EXPECT_EQ(Tree(), (std::vector<std::string>{"a.txt", "b.txt"}));
        }
    }
}

// In "DataAfterTheMarker" the 700 zeros after the marker count as padding; counting starts at the
// first non-zero byte and runs to the end, so 4 + 96 = 100.
INSTANTIATE_TEST_SUITE_P(
    Ends, ArchiveEnd,
    ::testing::Values(
        EndCase{"Marker", TwoEntries() + RawTarEnd(), EndReason::Complete, 0},
        EndCase{"MarkerAndRecordPadding", TwoEntries() + RawTarEnd() + std::string(8192, '\0'),
                EndReason::Complete, 0},
        EndCase{"LoneZeroBlock", TwoEntries() + std::string(512, '\0'), EndReason::Complete, 0},
        EndCase{"NoMarker", TwoEntries(), EndReason::NoEndMarker, 0},
        EndCase{
            "DataAfterTheMarker",
            TwoEntries() + RawTarEnd() + std::string(700, '\0') + "junk" + std::string(96, '\0'),
            EndReason::Complete, 100},
        EndCase{"Nothing", "", EndReason::Complete, 0, false}),
    RowName());

}  // namespace
