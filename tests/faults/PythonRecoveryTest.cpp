// Backups made by Python's tarfile and zlib, 64 bytes flipped inside a
// compressed file (or bytes after the compressed stream): what `dravik extract` leaves on disk must
// be what Python itself recovers from the same bytes (the stream fed a byte at a time until the
// inflater gives up, then every member tarfile can read), and the run must say the backup is
// damaged.

#include <map>

#include "CommandRunner.h"
#include "FaultScratch.h"
#include "RowName.h"

namespace faults {
namespace {

const std::string kScript = DRAVIK_FAULTS_SOURCE_DIR "/flip_and_recover.py";

// Every regular file under `root`, by relative path, with its bytes.
std::map<std::string, std::string> FilesUnder(const std::filesystem::path& root) {
    std::map<std::string, std::string> files;
    if (!std::filesystem::exists(root)) {
        return files;
    }
    for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
        if (item.is_regular_file()) {
            files[item.path().lexically_relative(root).generic_string()] = ReadFile(item.path());
        }
    }
    return files;
}

struct RecoveryCase {
    const char* name;
    const char* fraction;  // how far into the compressed stream the flip lies
    const char* trailing;  // random bytes after the compressed stream
    int status;
};

void PrintTo(const RecoveryCase& c, std::ostream* os) {
    *os << c.name;
}

class PythonRecoveryTest : public ::testing::TestWithParam<RecoveryCase> {};

TEST_P(PythonRecoveryTest, TheTreeIsWhatPythonRecovers) {
    const RecoveryCase& c = GetParam();
    if (!HaveProgram("python3")) {
        GTEST_SKIP() << "python3 is needed to make and read the backup";
    }
    Scratch scratch;
    const std::filesystem::path recovered = scratch.out.parent_path() / "python";
    ASSERT_EQ(RunCommand({"python3", kScript, "make", scratch.backup.string(),
                          std::string(c.fraction), std::string(c.trailing)})
                  .status,
              0);
    const CommandResult python = RunCommand(
        {"python3", kScript, std::string("recover"), scratch.backup.string(), recovered.string()});
    ASSERT_EQ(python.status, 0) << python.err;
    const CommandResult r =
        RunCommand({DravikPath(), "extract", scratch.backup.string(), scratch.out.string()});
    EXPECT_EQ(r.status, c.status) << r.err;

    const auto ours = FilesUnder(scratch.out);
    const auto theirs = FilesUnder(recovered);
    ASSERT_FALSE(theirs.empty());
    EXPECT_EQ(ours.size(), theirs.size()) << r.err;
    for (const auto& [path, bytes] : theirs) {
        const auto found = ours.find(path);
        ASSERT_NE(found, ours.end()) << path << "\n" << r.err;
        EXPECT_TRUE(found->second == bytes)
            << path << ": " << found->second.size() << " bytes, Python " << bytes.size();
    }
    if (c.status == 0) {
        EXPECT_EQ(python.out, "whole\n");
        // Bytes after the compressed data are a note, never damage.
        const bool trailing = std::string(c.trailing) != "0";
        EXPECT_EQ(r.err.find(" bytes after the end of its compressed data") != std::string::npos,
                  trailing)
            << r.err;
    } else {
        // Told as damage of the backup's data, never only as a broken archive.
        EXPECT_EQ(python.out, "broken\n");
        EXPECT_NE(r.err.find("compressed data in " + scratch.backup.string()), std::string::npos)
            << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Flips, PythonRecoveryTest,
                         ::testing::Values(RecoveryCase{"None", "0", "0", 0},
                                           RecoveryCase{"BytesAfterTheStream", "0", "70000", 0},
                                           RecoveryCase{"InTheFirstFile", "0.2", "0", 1},
                                           RecoveryCase{"InTheSecondFile", "0.5", "0", 1},
                                           RecoveryCase{"InTheLastFile", "0.8", "0", 1}),
                         RowName());

}  // namespace
}  // namespace faults
