// What `dravik extract` leaves and says when the disk refuses: a disk that
// fills up (a small tmpfs), and folders that cannot be made (a read-only
// file system, no permission, a file in the way). The backups are made by
// Python's tarfile and zlib.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CommandRunner.h"
#include "InProcessDravik.h"
#include "RowName.h"
#include "TestFiles.h"
#include "TestMount.h"

namespace fs = std::filesystem;

namespace {

// Writes a backup (version 5, zlib, not encrypted) to argv[1] from the
// entries that follow, each "NAME" (a file whose data is "data of NAME"),
// "NAME=SIZE" (SIZE bytes that do not compress, also written under argv[2]
// for comparison) or "NAME>TARGET" (a hard link).
constexpr const char* kBackupScript = R"(
import io, os, random, sys, tarfile, zlib
out, reference = sys.argv[1], sys.argv[2]
rng = random.Random(5)
buf = io.BytesIO()
with tarfile.open(fileobj=buf, mode="w", format=tarfile.PAX_FORMAT) as tar:
    for entry in sys.argv[3:]:
        if ">" in entry:
            name, target = entry.split(">")
            info = tarfile.TarInfo(name)
            info.type = tarfile.LNKTYPE
            info.linkname = target
            tar.addfile(info)
            continue
        if "=" in entry:
            name, size = entry.split("=")
            data = rng.randbytes(int(size))
            path = os.path.join(reference, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        else:
            name, data = entry, ("data of " + entry).encode()
        info = tarfile.TarInfo(name)
        info.size = len(data)
        info.mtime = 1600000000
        tar.addfile(info, io.BytesIO(data))
with open(out, "wb") as f:
    f.write(b"ANDROID BACKUP\n5\n1\nnone\n" + zlib.compress(buf.getvalue()))
)";

class DiskFailureTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveProgram("python3")) {
            GTEST_SKIP() << "python3 is not installed";
        }
    }

    // The backup of `entries` (see kBackupScript); the data of those given a
    // size lands under `reference` too.
    fs::path Backup(const std::vector<std::string>& entries) {
        const fs::path backup = dir / "backup.ab";
        std::vector<std::string> argv{"python3", "-c", kBackupScript, backup.string(),
                                      reference.string()};
        argv.insert(argv.end(), entries.begin(), entries.end());
        const CommandResult made = RunCommand(argv);
        EXPECT_EQ(made.status, 0) << made.err;
        return backup;
    }

    CommandResult Extract(const fs::path& backup, const fs::path& outputFolder,
                          const std::vector<std::string>& options = {}) {
        std::vector<std::string> argv{"extract"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.insert(argv.end(), {backup.string(), outputFolder.string()});
        return RunDravikInProcess(argv);
    }

    TempFolder dir;
    fs::path reference = dir / "reference";
};

// The regular files under `root`, relative.
std::set<std::string> FilesUnder(const fs::path& root) {
    std::set<std::string> files;
    for (const std::string& path : ListTree(root)) {
        if (!path.ends_with('/') && fs::is_regular_file(fs::symlink_status(root / path))) {
            files.insert(path);
        }
    }
    return files;
}

// Lines of `err` without the program's name, and without the count and the
// totals ("3 written, 2 failed").
std::vector<std::string> Complaints(const std::string& err) {
    std::vector<std::string> lines;
    for (const std::string& line : Lines(err)) {
        const std::string text = line.starts_with("dravik: ") ? line.substr(8) : line;
        if (text.starts_with("Extracted ") || (!text.empty() && std::isdigit(text[0]) != 0)) {
            continue;
        }
        lines.push_back(text);
    }
    return lines;
}

// The folders' lines in the order told, after the entries' own lines (which
// the writer lanes may tell in another order: sorted).
std::vector<std::string> InOrder(std::vector<std::string> lines) {
    const auto folders = std::stable_partition(lines.begin(), lines.end(), [](const auto& line) {
        return !line.starts_with("cannot create the folder ");
    });
    std::sort(lines.begin(), folders);
    return lines;
}

// ---------------------------------------------------------------------------
// A full disk: what is left is exactly what was written.

// A 5 MiB tmpfs takes the first large file (written around the page cache)
// whole; its hard link's copy, the second large file and some of the small
// files (on the writer lanes) find no room. Each of those fails and is
// removed; the files on disk are exactly those told as written, each whole.
TEST_F(DiskFailureTest, AFullDiskLeavesExactlyTheFilesWritten) {
    const fs::path disk = dir / "disk";
    fs::create_directories(disk);
    const TestMount mount(disk, TestMount::Tmpfs{5 << 20});
    if (!mount.Mounted()) {
        GTEST_SKIP() << mount.WhyNot()
                     << "; the disk-full cases of the fault tests cover the engine under a file "
                        "size limit";
    }
    std::vector<std::string> entries = {"apps/a/_manifest", "photos/big1.bin=3145728",
                                        "photos/copy.bin>photos/big1.bin",
                                        "photos/big2.bin=4194304"};
    for (int i = 0; i < 60; ++i) {
        entries.push_back("notes/n" + std::to_string(100 + i) + ".txt=40960");
    }
    const fs::path backup = Backup(entries);

    const CommandResult r = Extract(backup, disk);
    EXPECT_EQ(r.status, 1) << r.err;
    std::set<std::string> failed;
    for (const std::string& line : Complaints(r.err)) {
        const std::string prefix = "cannot write ";
        const std::string reason = ": No space left on device";
        ASSERT_TRUE(line.starts_with(prefix) && line.ends_with(reason)) << line;
        failed.insert(line.substr(prefix.size(), line.size() - prefix.size() - reason.size()));
    }
    EXPECT_TRUE(failed.contains("photos/copy.bin")) << r.err;
    EXPECT_TRUE(failed.contains("photos/big2.bin")) << r.err;
    const auto notes = std::count_if(failed.begin(), failed.end(),
                                     [](const std::string& p) { return p.starts_with("notes/"); });
    EXPECT_GT(notes, 0) << r.err;
    EXPECT_LT(notes, 60) << r.err;

    // On disk: every entry begun but those that failed, each whole.
    std::set<std::string> written;
    for (const std::string& path : Lines(r.out)) {
        if (!failed.contains(path)) {
            written.insert(path);
        }
    }
    const std::set<std::string> onDisk = FilesUnder(disk);
    EXPECT_EQ(onDisk, written);
    EXPECT_TRUE(Has(r.err, "Extracted " + std::to_string(onDisk.size()) + " files\n")) << r.err;
    for (const std::string& path : onDisk) {
        const std::string data =
            fs::exists(reference / path) ? ReadFile(reference / path) : "data of " + path;
        EXPECT_EQ(ReadFile(disk / path), data) << path;
    }
}

// ---------------------------------------------------------------------------
// Folders that cannot be made: one line for each, with the first cause and
// the count of entries not written for it.

struct FolderCase {
    const char* name;
    std::vector<std::string> entries;
    // Prepares the output folder; sets `skip` when the row cannot be set up
    // here. What it returns is kept until the row is done.
    std::function<std::shared_ptr<void>(const fs::path& out, std::string& skip)> setup;
    // What dravik says, in order: one line per folder, and the entries that
    // failed by themselves.
    std::vector<std::string> lines;
    std::set<std::string> tree;  // the files in the output folder afterwards
};

void PrintTo(const FolderCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<std::string> kEntries = {"apps/a/f1", "apps/a/sp/s.xml", "top.txt",
                                           "shared/0/DCIM/p.jpg", "apps/b/f"};

// The mount `make` makes, kept for the row; `skip` says why when it failed.
std::shared_ptr<void> Mount(std::string& skip, std::function<std::shared_ptr<TestMount>()> make) {
    std::shared_ptr<TestMount> mount = make();
    if (!mount->Mounted()) {
        skip = mount->WhyNot();
    }
    return mount;
}

class UnmadeFolderTest : public DiskFailureTest,
                         public ::testing::WithParamInterface<FolderCase> {};

TEST_P(UnmadeFolderTest, EachFolderIsNamedOnceWithItsCauseAndCount) {
    const FolderCase& c = GetParam();
    const fs::path backup = Backup(c.entries);
    for (const char* option : {"", "-q", "-v"}) {
        SCOPED_TRACE(*option ? option : "no option");
        const fs::path out = dir / ("out" + std::string(option));
        fs::create_directories(out);
        std::string skip;
        const std::shared_ptr<void> held = c.setup(out, skip);
        if (!skip.empty()) {
            GTEST_SKIP() << skip;
        }
        const CommandResult r = Extract(
            backup, out, *option ? std::vector<std::string>{option} : std::vector<std::string>{});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_FALSE(Has(r.err, "No such file or directory")) << r.err;
        std::vector<std::string> lines = Complaints(r.err);
        if (std::string(option) == "-v") {
            // -v: what the header says, and each entry's line too, one for
            // every entry the folders' lines count.
            std::erase_if(lines,
                          [](const std::string& line) { return !line.starts_with("cannot "); });
            const auto entryLines = std::erase_if(lines, [&c](const std::string& line) {
                return std::find(c.lines.begin(), c.lines.end(), line) == c.lines.end() &&
                       line.starts_with("cannot write ") &&
                       (Has(line, ": cannot create the folder ") ||
                        Has(line, ": a file stands where the folder "));
            });
            std::size_t counted = 0;
            const std::string count = "(entries not written: ";
            for (const std::string& line : c.lines) {
                if (const std::size_t at = line.find(count); at != std::string::npos) {
                    counted += std::stoul(line.substr(at + count.size()));
                }
            }
            EXPECT_EQ(entryLines, counted) << r.err;
        }
        EXPECT_EQ(InOrder(lines), InOrder(c.lines)) << r.err;
        EXPECT_EQ(FilesUnder(out), c.tree);
        std::error_code ignored;  // (a read-only mount refuses)
        fs::permissions(out, fs::perms::owner_all, fs::perm_options::add, ignored);
    }
}

// The read-only cases: a read-only file system holds no folder of its own.
const auto kReadOnlyTmpfs = [](const fs::path& out, std::string& skip) {
    return Mount(skip, [&out] {
        return std::make_shared<TestMount>(out, TestMount::Tmpfs{1 << 20, true});
    });
};

INSTANTIATE_TEST_SUITE_P(
    Folders, UnmadeFolderTest,
    ::testing::Values(
        FolderCase{"ReadOnlyFileSystem",
                   kEntries,
                   kReadOnlyTmpfs,
                   {"cannot write top.txt: Read-only file system",
                    "cannot create the folder apps: Read-only file system (entries not written: 3)",
                    "cannot create the folder shared: Read-only file system (entries not "
                    "written: 1)"},
                   {}},
        // A read-only view of a folder that holds apps/a already: the folder
        // named is the first one missing.
        FolderCase{"ReadOnlyBindMountWithFoldersInIt",
                   kEntries,
                   [](const fs::path& out, std::string& skip) {
                       fs::create_directories(out.parent_path() / "source/apps/a");
                       const fs::path source = out.parent_path() / "source";
                       return Mount(skip, [&out, source] {
                           return std::make_shared<TestMount>(out, TestMount::ReadOnlyBind{source});
                       });
                   },
                   {"cannot write apps/a/f1: Read-only file system",
                    "cannot write top.txt: Read-only file system",
                    "cannot create the folder apps/a/sp: Read-only file system (entries not "
                    "written: 1)",
                    "cannot create the folder shared: Read-only file system (entries not "
                    "written: 1)",
                    "cannot create the folder apps/b: Read-only file system (entries not "
                    "written: 1)"},
                   {}},
        FolderCase{"NoPermission",
                   kEntries,
                   [](const fs::path& out, std::string& skip) -> std::shared_ptr<void> {
                       if (geteuid() == 0) {
                           skip =
                               "permission bits do not stop root: the read-only mounts "
                               "stand for them";
                       }
                       fs::permissions(out, fs::perms::owner_read | fs::perms::owner_exec);
                       return nullptr;
                   },
                   {"cannot write top.txt: Permission denied",
                    "cannot create the folder apps: Permission denied (entries not written: 3)",
                    "cannot create the folder shared: Permission denied (entries not written: "
                    "1)"},
                   {}},
        FolderCase{"AFileInTheWay",
                   kEntries,
                   [](const fs::path& out, std::string&) -> std::shared_ptr<void> {
                       WriteFile(out / "apps", "a file from before");
                       return nullptr;
                   },
                   {"cannot create the folder apps: a file stands in its place (entries not "
                    "written: 3)"},
                   {"apps", "shared/0/DCIM/p.jpg", "top.txt"}},
        // The file in the way comes from the backup itself.
        FolderCase{"AFileFromTheBackupInTheWay",
                   {"apps/a", "apps/a/f1", "apps/a/sp/s.xml", "apps/b/f"},
                   [](const fs::path&, std::string&) -> std::shared_ptr<void> { return nullptr; },
                   {"cannot create the folder apps/a: a file stands in its place (entries not "
                    "written: 2)"},
                   {"apps/a", "apps/b/f"}}),
    RowName());

}  // namespace
