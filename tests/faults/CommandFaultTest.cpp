// The same faults through `dravik extract`: what the exit status says.

#include <zlib.h>

#include <stdexcept>

#include "CommandRunner.h"
#include "FaultScratch.h"

namespace faults {
namespace {

// Runs the dravik program as a child process over a table of backups, each built by its row's
// function, and checks the exit status, the lines on standard error and the files left behind. In
// these rows the status is 2 when no archive could be read, 1 when something was cut or failed,
// and 0 when every entry came through, even with stray bytes after the data. Several rows share
// the two-entry archive built here.
std::string TwoFiles() {
    return BuildTar(TarFormat::Pax,
                    {TarEntry::File("apps/a/_manifest", "m"), TarEntry::File("apps/a/f/x", "x")});
}

struct CommandCase {
    const char* name;
    std::function<std::string()> backup;
    bool fileSizeLimit;  // run under a 64 KiB file size limit, SIGXFSZ ignored
    int status;
    // Lines standard error holds, in this order ("<backup>" is the backup file).
    std::vector<std::string> errorLines;
    // Files that must exist afterwards. The list need not be complete: the cut row keeps a partial
    // "big" that is not named here.
    std::vector<std::string> written;
};

TEST(CommandFaultTest, CutDamagedAndRefusedBackupsGiveTheirExitStatus) {
    const CommandCase cases[] = {
        {"header only",
         [] { return BuildHeader(BackupLayout()); },
         false,
         2,
         {"dravik: <backup> does not hold an archive that can be read\n"},
         {}},
        {"compressed stream stopping between entries",
         [] {
             // The tar stops exactly where its first entry ends and the deflate stream is left
             // unfinished, so one entry is whole and none is cut short.
             const std::string tar = TwoFiles();
             return BuildHeader(BackupLayout()) +
                    DeflateUnfinished(tar.substr(0, EntrySpans(tar)[0].end), Compression::Zlib);
         },
         false,
         1,
         {"dravik: 1 written\n",
          "dravik: <backup> is cut short: its compressed data ends early, at byte "},
         {"apps/a/_manifest"}},
        {"compressed stream cut inside the last entry",
         [] {
             // Random bytes hardly compress, while the zeros after them shrink to very little.
             // Taking 3000 bytes off the end therefore lands inside "big", with roughly 6000 of
             // its 9000 bytes still there.
             const std::string backup =
                 BuildBackup(BackupLayout(),
                             BuildTar(TarFormat::Pax, {TarEntry::File("first", "1"),
                                                       TarEntry::File("big", RandomBytes(9000))}));
             return backup.substr(0, backup.size() - 3000);
         },
         false,
         1,
         {"dravik: cut short big: the compressed data ends early (the bytes that came are "
          "kept)\n",
          "dravik: 1 written, 1 cut short\n",
          "dravik: <backup> is cut short: its compressed data ends early, at byte "},
         {"first"}},
        // Only the checksum is missing: the archive's end blocks came through,
        // so every entry is whole, but the backup is still cut and nothing
        // checked the bytes.
        {"compressed stream cut in its checksum",
         [] {
             // A zlib stream ends in a 4-byte checksum, so dropping 2 bytes removes half of it and
             // none of the coded data.
             const std::string backup = BuildBackup(BackupLayout(), TwoFiles());
             return backup.substr(0, backup.size() - 2);
         },
         false,
         1,
         {"dravik: 2 written\n", "dravik: <backup> is cut short: its compressed data ends early",
          "; every entry of the archive lies before it and was read\n"},
         {"apps/a/_manifest", "apps/a/f/x"}},
        {"bytes after the compressed stream",
         [] {
             BackupLayout layout;
             layout.trailing = "not part of the backup";
             return BuildBackup(layout, TwoFiles());
         },
         false,
         0,
         {"dravik: <backup> holds 22 bytes after the end of its compressed data; they were left "
          "alone\n"},
         {"apps/a/_manifest", "apps/a/f/x"}},
        {"whole backup",
         [] { return BuildBackup(BackupLayout(), TwoFiles()); },
         false,
         0,
         {},
         {"apps/a/_manifest", "apps/a/f/x"}},
        {"disk full",
         [] {
             // Only "big", at 204800 bytes, passes the 65536-byte limit. The small file after it
             // shows that one failed write does not stop the run.
             return BuildBackup(
                 BackupLayout(),
                 BuildTar(TarFormat::Pax, {TarEntry::File("small1", "1"),
                                           TarEntry::File("big", RandomBytes(200 * 1024)),
                                           TarEntry::File("small2", "2")}));
         },
         true,
         1,
         {"dravik: cannot write big: File too large\n", "dravik: 2 written, 1 failed\n"},
         {"small1", "small2"}},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Moves on to the next row instead of skipping the test, so the rows that need no limit
        // still count.
        if (c.fileSizeLimit && !HaveProgram("prlimit")) {
            std::printf("%s: skipped, prlimit (util-linux) not found\n", c.name);
            continue;
        }
        Scratch scratch;
        WriteFile(scratch.backup, c.backup());
        std::vector<std::string> argv;
        // By default SIGXFSZ would kill the process; ignored, it lets the write fail with "File
        // too large". The last "sh" becomes $0, so the arguments added below arrive as "$@".
        // Because the shell is replaced through exec, the status seen is that of dravik itself.
        if (c.fileSizeLimit) {
            // An ignored signal stays ignored across exec.
            argv = {"sh", "-c", "trap '' XFSZ; exec prlimit --fsize=65536 \"$@\"", "sh"};
        }
        for (const std::string& arg :
             {DravikPath(), std::string("extract"), std::string("--verbose"),
              scratch.backup.string(), scratch.out.string()}) {
            argv.push_back(arg);
        }
        const CommandResult r = RunCommand(argv);
        EXPECT_EQ(r.status, c.status) << r.err;
        // Each search starts where the last match ended, which is what enforces the order. A line
        // that is not found leaves the position alone, so the later ones are still looked for.
        std::size_t from = 0;
        for (std::string line : c.errorLines) {
            // The line is a copy, so the table keeps its placeholder, which is 8 characters long.
            if (const auto at = line.find("<backup>"); at != std::string::npos) {
                line.replace(at, 8, scratch.backup.string());
            }
            const std::size_t at = r.err.find(line, from);
            EXPECT_NE(at, std::string::npos) << line << "in\n" << r.err;
            from = at == std::string::npos ? from : at + line.size();
        }
        // Only the whole backup gets here, and its entire error output is compared, so any
        // unexpected message fails. The row with trailing bytes also ends in 0 but has a line to
        // report.
        if (c.status == 0 && c.errorLines.empty()) {
            // --verbose shows the header's facts, and nothing is reported
            // but the count.
            EXPECT_EQ(r.err, "dravik: version 5, compressed, not encrypted\nExtracted " +
                                 std::to_string(c.written.size()) + " files\n");
        }
        for (const std::string& name : c.written) {
            EXPECT_TRUE(std::filesystem::is_regular_file(scratch.out / name)) << name;
        }
        EXPECT_TRUE(scratch.Escaped().empty());
    }
}

}  // namespace
}  // namespace faults
