// Large files written with direct I/O: the same files, contents, times,
// counts and diagnostics as plain writes, also for sparse and cut entries.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExtractionOutcome.h"
#include "RowName.h"
#include "TarBuilder.h"
#include "TestData.h"

namespace {

struct DirectCase {
    const char* name;
    std::string tarPayload;
    // A file whose data was cut short keeps the time it was written at,
    // which differs from run to run.
    bool compareTimes = true;
};

void PrintTo(const DirectCase& c, std::ostream* os) {
    *os << c.name;
}

class DirectWriteTest : public ::testing::TestWithParam<DirectCase> {};

TEST_P(DirectWriteTest, SameOutcomeAsPlainWrites) {
    const DirectCase& c = GetParam();
    const auto extract = [&](const WriterSettings& settings) {
        ExtractionOutcome outcome = ExtractWith(c.tarPayload, settings);
        if (!c.compareTimes) {
            outcome.mtimes.clear();
        }
        return outcome;
    };
    const ExtractionOutcome plain = extract({0, 0, false});
    // 1: every file with data goes through the direct writer.
    ExpectSameOutcome(extract({0, 1, false}), plain, "all direct");
    ExpectSameOutcome(extract({2, 1, false}), plain, "all direct, with lanes");
}

constexpr std::size_t kBlock = 4096;

std::string SizesAroundBlocks() {
    std::vector<TarEntry> entries;
    unsigned seed = 1;
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, kBlock - 1, kBlock, kBlock + 1,
                                   std::size_t{70000}, 4 * kMiB, 5 * kMiB + 7}) {
        ++seed;
        entries.push_back(TarEntry::File("f/" + std::to_string(size), RandomBytes(size, seed),
                                         1500000000 + static_cast<std::int64_t>(seed)));
    }
    return BuildTar(TarFormat::Pax, entries);
}

std::string SparseWithUnalignedRegions() {
    TarEntry sparse;
    sparse.name = "disk.img";
    sparse.sparse = {{100, 5}, {5000, 9000}, {(1 << 20) + 3, 10}, {3 << 20, 6 << 20}};
    sparse.sparseSize = (10 << 20) + 1;  // ends in a hole
    sparse.data = RandomBytes(5 + 9000 + 10 + (6 << 20), 9);
    return BuildTar(TarFormat::Pax, {sparse, TarEntry::File("after", "a")});
}

// The archive ends inside a large file's data: what came is kept.
std::string CutInsideALargeFile() {
    return RawTarHeader("cut", 8 * kMiB) + RandomBytes(5 * kMiB + 100, 4);
}

INSTANTIATE_TEST_SUITE_P(
    Payloads, DirectWriteTest,
    ::testing::Values(DirectCase{"SizesAroundBlocks", SizesAroundBlocks()},
                      DirectCase{"SparseWithUnalignedRegions", SparseWithUnalignedRegions()},
                      DirectCase{"CutInsideALargeFile", CutInsideALargeFile(), false}),
    RowName());

}  // namespace
