// What `dravik extract` says about entries it did not write as named, and how
// it ends when interrupted: archives made by Python's tarfile, and a large one
// stopped by SIGINT part way through.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "BackupBuilder.h"
#include "CommandRunner.h"
#include "InProcessDravik.h"
#include "TarBuilder.h"
#include "TestFiles.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// A tar archive written by Python's tarfile (pax format): a file, a symbolic
// link to it, two names that give one path, a file whose place is taken by a
// folder in the output, and a last file.
constexpr const char* kTarfileScript = R"(
import io, sys, tarfile
with tarfile.open(sys.argv[1], "w", format=tarfile.PAX_FORMAT) as tar:
    def add(name, data):
        info = tarfile.TarInfo(name)
        info.size = len(data)
        info.mtime = 1600000000
        tar.addfile(info, io.BytesIO(data))
    add("notes.txt", b"first note\n")
    link = tarfile.TarInfo("link")
    link.type = tarfile.SYMTYPE
    link.linkname = "notes.txt"
    tar.addfile(link)
    add("a:b.txt", b"colon\n")
    add("a_b.txt", b"underscore\n")
    add("target.txt", b"cannot land\n")
    add("last.txt", b"last\n")
)";

TEST(EntryReportTest, EveryEntryNotWrittenAsNamedIsNamedOnStandardError) {
    if (!HaveProgram("python3")) {
        GTEST_SKIP() << "python3 is not installed";
    }
    TempFolder dir;
    const fs::path tar = dir / "archive.tar";
    const CommandResult made = RunCommand({"python3", "-c", kTarfileScript, tar.string()});
    ASSERT_EQ(made.status, 0) << made.err;
    const fs::path backup = dir / "backup.ab";
    WriteFile(backup, BuildBackup(BackupLayout(), ReadFile(tar)));

    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "quiet" : "not quiet");
        const fs::path out = dir / (quiet ? "quiet" : "out");
        // A folder (not empty) stands where target.txt would go: even root
        // cannot write a file there.
        fs::create_directories(out / "target.txt");
        WriteFile(out / "target.txt/kept", "kept");
        std::vector<std::string> argv{"extract"};
        if (quiet) {
            argv.push_back("-q");
        }
        argv.insert(argv.end(), {backup.string(), out.string()});
        const CommandResult r = RunDravikInProcess(argv);
        EXPECT_EQ(r.status, 1) << r.err;

        if (quiet) {
            // -q: only the entry that failed.
            EXPECT_EQ(Lines(r.err),
                      std::vector<std::string>{"dravik: cannot write target.txt: Is a directory"});
            EXPECT_EQ(r.out, "");
        } else {
            // One line per entry not written as named, in archive order
            // whichever thread wrote it, the count, then the totals; on
            // standard output only what is on disk, under the names it got.
            EXPECT_EQ(Lines(r.err),
                      (std::vector<std::string>{
                          "dravik: skipped link: it is a symbolic link",
                          "dravik: a_b.txt written as a_b (2).txt: another entry has that name",
                          "dravik: cannot write target.txt: Is a directory",
                          "Extracted 4 files",
                          "dravik: 4 written (1 under another name), 1 failed, 1 skipped",
                      }))
                << r.err;
            EXPECT_EQ(r.out, "notes.txt\na_b.txt\na_b (2).txt\nlast.txt\n");
        }

        EXPECT_EQ(ListTree(out),
                  (std::vector<std::string>{"a_b (2).txt", "a_b.txt", "last.txt", "notes.txt",
                                            "target.txt/", "target.txt/kept"}));
        EXPECT_EQ(ReadFile(out / "a_b.txt"), "colon\n");
        EXPECT_EQ(ReadFile(out / "a_b (2).txt"), "underscore\n");
        EXPECT_EQ(ReadFile(out / "target.txt/kept"), "kept");
    }
}

// ---------------------------------------------------------------------------
// SIGINT

// Writes a backup (not compressed, not encrypted) holding a small file, then
// one of `size` bytes that do not compress, then another small file, without
// holding it all in memory.
void WriteLargeBackup(const fs::path& path, std::int64_t size) {
    BackupLayout layout;
    layout.compression = Compression::None;
    std::ofstream file(path, std::ios::binary);
    file << BuildHeader(layout) << RawTarHeader("first.txt", 6) << RawTarData("first\n")
         << RawTarHeader("large.bin", size);
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    std::string chunk(1 << 20, '\0');
    for (std::int64_t left = size; left > 0;) {
        for (std::size_t i = 0; i + 8 <= chunk.size(); i += 8) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            std::memcpy(chunk.data() + i, &state, 8);
        }
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, chunk.size()));
        file.write(chunk.data(), static_cast<std::streamsize>(n));
        left -= static_cast<std::int64_t>(n);
    }
    file << std::string(static_cast<std::size_t>((512 - size % 512) % 512), '\0')
         << RawTarHeader("after.txt", 6) << RawTarData("after\n") << RawTarEnd();
    ASSERT_TRUE(file.good());
}

TEST(EntryReportTest, SigintStopsALargeExtractionAtOnceAndNamesTheFileCut) {
    constexpr std::int64_t kSize = 300LL << 20;
    TempFolder dir;
    const fs::path backup = dir / "large.ab";
    WriteLargeBackup(backup, kSize);
    const fs::path out = dir / "out";
    const fs::path outText = dir / "stdout";
    const fs::path errText = dir / "stderr";

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outText.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errText.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    const std::string program = DravikPath();
    std::vector<std::string> args{program, "extract", backup.string(), out.string()};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    // The signal goes as soon as the large file has begun.
    const fs::path large = out / "large.bin";
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::error_code error;
    while (!(fs::exists(large, error) && fs::file_size(large, error) > 0) &&
           std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(kill(pid, SIGINT), 0);
    const auto sent = std::chrono::steady_clock::now();
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const auto took = std::chrono::steady_clock::now() - sent;

    const std::string err = ReadFile(errText);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << err;
    EXPECT_EQ(WEXITSTATUS(status), 130) << err;
    EXPECT_LT(took, std::chrono::seconds(1));
    if (fs::file_size(large, error) == static_cast<std::uintmax_t>(kSize)) {
        GTEST_SKIP() << "the large file was written whole before the signal came";
    }
    // The file cut is named as cut, never counted as written, and removed;
    // the one before it is whole, and nothing after it was begun.
    EXPECT_FALSE(fs::exists(fs::symlink_status(large)));
    EXPECT_EQ(err,
              "dravik: cut short large.bin: the extraction was stopped (the part written is "
              "removed)\n"
              "Extracted 1 file\n"
              "dravik: 1 written, 1 cut short\n"
              "dravik: stopped before the end of " +
                  backup.string() + "\n");
    EXPECT_EQ(ReadFile(outText), "first.txt\n");
    EXPECT_EQ(ReadFile(out / "first.txt"), "first\n");
    EXPECT_FALSE(fs::exists(out / "after.txt"));
}

}  // namespace
