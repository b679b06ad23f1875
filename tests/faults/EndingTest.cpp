// Every way a backup can end, through `dravik extract` and `dravik list`: the
// exit status, the words on standard error and the files written. The
// backups are made by Python, bsdtar and the openssl command
// (endings.py), never by the program under test.

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "CommandRunner.h"
#include "FaultScratch.h"
#include "RowName.h"

namespace faults {
namespace {

const std::string kEndings = DRAVIK_FAULTS_SOURCE_DIR "/endings.py";
const std::vector<std::string> kBoth = {"apps/p/f/a.txt", "apps/p/f/b.txt"};

struct EndingCase {
    const char* name;  // the case of endings.py
    int status;
    // Standard error of `extract` after the count line, "<backup>" standing
    // for the backup's path and "<n>" for a number that depends on how zlib
    // compressed; `list` prints those that name the backup.
    std::vector<std::string> lines;
    std::vector<std::string> written;
};

void PrintTo(const EndingCase& c, std::ostream* os) {
    *os << c.name;
}

std::string WithBackup(std::string line, const std::string& backup) {
    if (const auto at = line.find("<backup>"); at != std::string::npos) {
        line.replace(at, 8, backup);
    }
    return line;
}

// Whether `line` is `pattern` with digits for each "<n>".
bool MatchesPattern(std::string_view line, std::string_view pattern) {
    for (;;) {
        const std::size_t hole = pattern.find("<n>");
        if (hole == std::string_view::npos) {
            return line == pattern;
        }
        if (line.substr(0, hole) != pattern.substr(0, hole)) {
            return false;
        }
        line.remove_prefix(hole);
        pattern.remove_prefix(hole + 3);
        const std::size_t digits = line.find_first_not_of("0123456789");
        if (digits == 0 || line.empty()) {
            return false;
        }
        line.remove_prefix(std::min(digits, line.size()));
    }
}

// Whether `lines` are `patterns`, one for one.
::testing::AssertionResult SameLinesAs(const std::string& text,
                                       const std::vector<std::string>& patterns) {
    const std::vector<std::string> lines = Lines(text);
    bool same = lines.size() == patterns.size();
    for (std::size_t i = 0; same && i < lines.size(); ++i) {
        same = MatchesPattern(lines[i], patterns[i]);
    }
    if (same) {
        return ::testing::AssertionSuccess();
    }
    auto failure = ::testing::AssertionFailure() << "printed:\n" << text << "expected:\n";
    for (const std::string& pattern : patterns) {
        failure << pattern << "\n";
    }
    return failure;
}

// Every regular file under `root`, relative, sorted.
std::vector<std::string> WrittenUnder(const std::filesystem::path& root) {
    std::vector<std::string> files;
    if (std::filesystem::exists(root)) {
        for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
            if (item.is_regular_file()) {
                files.push_back(item.path().lexically_relative(root).generic_string());
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

class EndingTest : public ::testing::TestWithParam<EndingCase> {};

TEST_P(EndingTest, StatusWordsAndFiles) {
    const EndingCase& c = GetParam();
    for (const char* program : {"python3", "openssl", "bsdtar"}) {
        if (!HaveProgram(program)) {
            GTEST_SKIP() << program << " is needed to make the backups";
        }
    }
    Scratch scratch;
    const std::string backup = scratch.backup.string();
    const CommandResult made = RunCommand({"python3", kEndings, c.name, backup});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string passwords = (scratch.Root() / "password").string();
    WriteFile(passwords, "s3cret\n");

    std::vector<std::string> expected;
    if (c.status != 2) {
        expected.push_back("Extracted " + std::to_string(c.written.size()) + " files");
    }
    std::vector<std::string> listed;
    for (const std::string& line : c.lines) {
        expected.push_back(WithBackup(line, backup));
        if (Has(line, "<backup>")) {
            listed.push_back(WithBackup(line, backup));
        }
    }

    const CommandResult extract = RunCommand(
        {DravikPath(), "extract", "--password-file", passwords, backup, scratch.out.string()});
    EXPECT_EQ(extract.status, c.status) << extract.err;
    EXPECT_TRUE(SameLinesAs(extract.err, expected));
    EXPECT_EQ(WrittenUnder(scratch.out), c.written);
    EXPECT_EQ(Lines(extract.out), c.written);

    // list reads the same backup to its end and ends as extract does.
    const CommandResult list =
        RunCommand({DravikPath(), "list", "--password-file", passwords, backup});
    EXPECT_EQ(list.status, c.status) << list.err;
    EXPECT_TRUE(SameLinesAs(list.err, listed));
    EXPECT_EQ(Lines(list.out).size(), c.written.size()) << list.out;
}

const std::string kNoMarker =
    "dravik: the archive in <backup> ends without its end marker: the backup may be cut short";
const std::string kNoArchive = "dravik: <backup> does not hold an archive that can be read";
const std::string kAllRead = "; every entry of the archive lies before it and was read";

INSTANTIATE_TEST_SUITE_P(
    Endings, EndingTest,
    ::testing::Values(
        // Whole: the end marker, padded to tarfile's record size or not, a
        // lone zero block (it ends the archive, nothing can follow it), or an
        // archive of no entries.
        EndingCase{"whole", 0, {}, kBoth}, EndingCase{"whole-plain", 0, {}, kBoth},
        EndingCase{"whole-encrypted", 0, {}, kBoth},
        EndingCase{"end-marker-unpadded", 0, {}, kBoth},
        EndingCase{"lone-zero-block", 0, {}, kBoth}, EndingCase{"empty-archive", 0, {}, {}},
        EndingCase{"cpio", 0, {}, kBoth},
        // The data stops at an entry boundary: every entry that came is kept.
        EndingCase{"no-end-marker", 1, {"dravik: 2 written", kNoMarker}, kBoth},
        EndingCase{"no-end-marker-plain", 1, {"dravik: 2 written", kNoMarker}, kBoth},
        EndingCase{"no-end-marker-encrypted", 1, {"dravik: 2 written", kNoMarker}, kBoth},
        // A gzip file inside a plain payload, decoded by the archive library.
        EndingCase{"no-end-marker-gzip-inside", 1, {"dravik: 2 written", kNoMarker}, kBoth},
        EndingCase{"cpio-no-trailer", 1, {"dravik: 2 written", kNoMarker}, kBoth},
        // Nothing after the header, or a stream that holds nothing.
        EndingCase{"header-only", 2, {kNoArchive}, {}},
        EndingCase{"header-only-plain", 2, {kNoArchive}, {}},
        EndingCase{"header-only-encrypted", 2, {kNoArchive}, {}},
        EndingCase{"header-only-unended", 2, {kNoArchive}, {}},
        EndingCase{"payload-empty-stream", 2, {kNoArchive}, {}},
        // After the compressed stream: named, no damage.
        EndingCase{"second-zlib-stream",
                   0,
                   {"dravik: <backup> holds <n> bytes after the end of its compressed data, which "
                    "begin a second compressed stream; they were left alone"},
                   kBoth},
        EndingCase{"second-gzip-stream",
                   0,
                   {"dravik: <backup> holds <n> bytes after the end of its compressed data, which "
                    "begin a second compressed stream; they were left alone"},
                   kBoth},
        EndingCase{"second-stream-encrypted",
                   0,
                   {"dravik: <backup> holds <n> bytes after the end of its compressed data, which "
                    "begin a second compressed stream; they were left alone"},
                   kBoth},
        EndingCase{"bytes-after-stream",
                   0,
                   {"dravik: <backup> holds 3000 bytes after the end of its compressed data; they "
                    "were left alone"},
                   kBoth},
        // After the archive's end marker, inside the stream: named, no damage;
        // a second archive there is not read.
        EndingCase{"data-after-end-marker",
                   0,
                   {"dravik: <backup> holds 3000 bytes of data after the end marker of its "
                    "archive; they were left alone"},
                   kBoth},
        EndingCase{"data-after-end-marker-plain",
                   0,
                   {"dravik: <backup> holds 700 bytes of data after the end marker of its "
                    "archive; they were left alone"},
                   kBoth},
        EndingCase{"second-archive-after-end",
                   0,
                   {"dravik: <backup> holds 10240 bytes of data after the end marker of its "
                    "archive; they were left alone"},
                   kBoth},
        // Damage after the archive's end: the files are kept, the backup is
        // damaged.
        EndingCase{"unfinished-stream-after-end",
                   1,
                   {"dravik: 2 written",
                    "dravik: <backup> is cut short: its compressed data ends early, at byte <n>" +
                        kAllRead},
                   kBoth},
        EndingCase{"bad-padding-after-end",
                   1,
                   {"dravik: 2 written",
                    "dravik: the last cipher block of <backup> (at byte <n>) does not decrypt: its "
                    "padding is bad" +
                        kAllRead},
                   kBoth},
        EndingCase{"extra-cipher-block",
                   1,
                   {"dravik: 2 written",
                    "dravik: the last cipher block of <backup> (at byte <n>) does not decrypt: its "
                    "padding is bad" +
                        kAllRead},
                   kBoth},
        EndingCase{"cipher-cut-after-end",
                   1,
                   {"dravik: 2 written",
                    "dravik: the encrypted data in <backup> ends inside a cipher block, at byte "
                    "<n>: the backup is cut short" +
                        kAllRead},
                   kBoth}),
    RowName());

}  // namespace
}  // namespace faults

namespace faults {
namespace {

// How the archive ended is the library's position at its end, and data after
// it is looked for in the blocks it read ahead: neither may depend on how the
// stream was cut into blocks.
TEST(EndingBlocks, EveryBlockSizeEndsAlike) {
    if (!HaveProgram("python3")) {
        GTEST_SKIP() << "python3 is needed to make the backups";
    }
    struct Row {
        const char* name;
        EndReason end;
        std::int64_t afterEndMarker;
        std::int64_t trailingBytes;  // -1: some
    };
    const Row rows[] = {
        {"whole-plain", EndReason::Complete, 0, 0},
        {"lone-zero-block", EndReason::Complete, 0, 0},
        {"no-end-marker-plain", EndReason::NoEndMarker, 0, 0},
        {"no-end-marker", EndReason::NoEndMarker, 0, 0},
        {"data-after-end-marker-plain", EndReason::Complete, 700, 0},
        {"data-after-end-marker", EndReason::Complete, 3000, 0},
        {"second-archive-after-end", EndReason::Complete, 10240, 0},
        {"second-zlib-stream", EndReason::Complete, 0, -1},
    };
    Options options;
    options.passwords = {"s3cret"};
    for (const Row& row : rows) {
        Scratch scratch;
        ASSERT_EQ(RunCommand({"python3", kEndings, row.name, scratch.backup.string()}).status, 0);
        for (const std::uint32_t chunk : {1u, 7u, 511u, 512u, 513u, 4096u, 0u}) {
            SCOPED_TRACE(std::string(row.name) + ", blocks of " + std::to_string(chunk));
            options.chunkSize = chunk;
            const std::filesystem::path out = scratch.Root() / ("out" + std::to_string(chunk));
            std::filesystem::create_directories(out);
            const Outcome o = ExtractFile(scratch.backup, out, options);
            ASSERT_TRUE(o.opened) << o;
            EXPECT_EQ(o.totals.end, row.end) << o;
            EXPECT_EQ(o.totals.afterEndMarker, row.afterEndMarker) << o;
            EXPECT_EQ(o.totals.trailingStream, row.trailingBytes < 0) << o;
            if (row.trailingBytes >= 0) {
                EXPECT_EQ(o.totals.trailingBytes, row.trailingBytes) << o;
            }
            EXPECT_EQ(o.totals.written, 2) << o;
        }
    }
}

}  // namespace
}  // namespace faults
