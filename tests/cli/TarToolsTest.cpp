// Archives written by GNU tar and bsdtar, wrapped into backups of every kind,
// unpack through `dravik extract` into the tree they were made from: the same
// files, the same bytes, the times the archive recorded. The one symbolic link
// is skipped, and named as skipped.

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "BackupBuilder.h"
#include "CommandRunner.h"
#include "InProcessDravik.h"
#include "RowName.h"
#include "SameBytes.h"
#include "TestFiles.h"
#include "ThreadLocale.h"

namespace fs = std::filesystem;

namespace {

// Makes one fixed tree, has each tar program archive it, wraps that archive in five backup layouts
// and extracts each one in process. What comes out is checked against two sources: the tree on
// disk, for bytes and modification times, and the archive library's own reading of the tar stream,
// for both times. File times have to be set before the archive is made, since the archive records
// them. Each backup layout gets its own output folder, so the file counts at the end cover a
// single extraction.
struct RecordedTimes {
    std::int64_t mtime = 0;
    std::int64_t atime = 0;
};

// The times each entry of a tar stream carries, as the archive library reads them.
std::map<std::string, RecordedTimes> TimesInTar(const std::string& tar) {
    std::map<std::string, RecordedTimes> times;
    const ThreadLocale utf8("C.UTF-8");  // pax names are UTF-8
    struct archive* reader = archive_read_new();
    archive_read_support_format_all(reader);
    // The reader works straight from the string's buffer without copying it, so the string has to
    // live until the reader is freed.
    archive_read_open_memory(reader, tar.data(), tar.size());
    struct archive_entry* entry = nullptr;
    // Any result but ARCHIVE_OK ends the loop. A file missed that way is noticed later, when the
    // test asserts that its name is in the map.
    while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
        std::string name = archive_entry_pathname(entry);
        // A name such as "./apps/x" becomes "apps/x", the form the test gets from the path
        // relative to the tree's root.
        if (name.rfind("./", 0) == 0) {
            name.erase(0, 2);
        }
        // An access time the archive does not carry is kept as 0, and the test then expects the
        // extracted file's access time to be 0 as well. The ustar format has no field for it.
        times[name] = {archive_entry_mtime(entry),
                       archive_entry_atime_is_set(entry) ? archive_entry_atime(entry) : 0};
    }
    archive_read_free(reader);
    return times;
}

void SetTimes(const fs::path& path, std::int64_t atime, std::int64_t mtime) {
    // utimensat takes the access time first and the modification time second. Whole seconds are
    // used because a plain ustar header holds nothing finer.
    const timespec times[2] = {{atime, 0}, {mtime, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// The tree every archive is made from.
void MakeTree(const fs::path& root) {
    // The fixed seed gives the same bytes on every run. About one byte in seven is random and the
    // others are a, b or c, so the data compresses, but not to almost nothing. The extra 777 bytes
    // leave 265 in the last 512-byte tar block, which needs 247 bytes of padding.
    std::mt19937 generator(3);
    std::string large(3 * 1048576 + 777, '\0');
    for (char& c : large) {
        c = static_cast<char>(generator() % 7 == 0 ? generator() : 'a' + generator() % 3);
    }
    // The whole path is 9 + 90 + 1 + 64 = 164 characters, more than the 100 a tar name field
    // holds. In ustar it fits only when split at a slash, here into 99 and 64 characters.
    const std::string longFolder(90, 'L');
    const std::map<std::string, std::string> files = {
        {"apps/com.example/_manifest", "manifest"},
        {"apps/com.example/f/notes.txt", "first note\nsecond note\n"},
        {"apps/com.example/db/empty.db", ""},
        {"apps/com.example/sp/照片 1.xml", "<map/>"},
        {"shared/0/DCIM/large.bin", large},
        {"shared/0/" + longFolder + "/" + std::string(60, 'n') + ".txt", "long name"},
    };
    // Each file is stamped a day after the one before, in the map's sorted order, so times given
    // to the wrong file show up. The access time is 7 seconds later than the modification time,
    // which exposes a swap of the two. After six files the sparse one gets 1500518400.
    std::int64_t stamp = 1500000000;
    for (const auto& [name, data] : files) {
        fs::create_directories((root / name).parent_path());
        WriteFile(root / name, data);
        // Set after the write, which would otherwise move the modification time.
        SetTimes(root / name, stamp + 7, stamp);
        stamp += 86400;
    }
    fs::create_symlink("notes.txt", root / "apps/com.example/f/link");

    // A file with holes, ending in one.
    const fs::path sparse = root / "shared/0/sparse.img";
    {
        std::ofstream file(sparse, std::ios::binary);
        file.seekp(1 << 20);
        file << "data in the middle";
    }
    // The stream has to be closed by now, or its 18 bytes could be flushed after the resize and
    // the time stamping. Growing the file from just over 1 MiB to 3 MiB makes the final hole.
    fs::resize_file(sparse, 3 << 20);
    SetTimes(sparse, stamp + 7, stamp);
}

std::string ArchiveWith(const std::vector<std::string>& command, const fs::path& root,
                        const fs::path& tarPath) {
    std::vector<std::string> argv = command;
    // With -C ahead of the names, the archive holds paths relative to the root, starting with
    // "apps" or "shared".
    argv.insert(argv.end(), {"-f", tarPath.string(), "-C", root.string(), "apps", "shared"});
    const CommandResult r = RunCommand(argv);
    EXPECT_EQ(r.status, 0) << r.err;
    return ReadFile(tarPath);
}

struct ToolCase {
    const char* name;
    std::vector<std::string> command;
};

// Cases show as their names in test listings.
void PrintTo(const ToolCase& c, std::ostream* os) {
    *os << c.name;
}

class TarToolsTest : public ::testing::TestWithParam<ToolCase> {};

TEST_P(TarToolsTest, UnpacksTheTreeItWasMadeFrom) {
    const ToolCase& tool = GetParam();
    if (!HaveProgram(tool.command[0])) {
        GTEST_SKIP() << tool.command[0] << " is not installed";
    }
    TempFolder dir;
    const fs::path root = dir / "tree";
    MakeTree(root);
    const std::string tar = ArchiveWith(tool.command, root, dir / "archive.tar");
    const auto recorded = TimesInTar(tar);

    // Each variant changes only what its name says; "zlib" is the default layout untouched.
    std::vector<std::pair<std::string, BackupLayout>> variants(5);
    variants[0].first = "plain";
    variants[0].second.compression = Compression::None;
    variants[1].first = "zlib";
    variants[2].first = "gzip";
    variants[2].second.compression = Compression::Gzip;
    variants[3].first = "encrypted";
    variants[3].second.encryption = Encryption{};
    variants[4].first = "miui crlf";
    variants[4].second.wrapperLines = {"MIUI BACKUP", "com.example", "Notes", "1", "0"};
    variants[4].second.crlf = true;

    for (const auto& [variant, layout] : variants) {
        SCOPED_TRACE(variant);
        const fs::path backup = dir / "backup.ab";
        const fs::path out = dir / ("out " + variant);
        WriteFile(backup, BuildBackup(layout, tar));
        WriteFile(dir / "password", "secret\n");
        const CommandResult r =
            RunDravikInProcess({"extract", "--password-file", (dir / "password").string(),
                                backup.string(), out.string()});
        ASSERT_EQ(r.status, 0) << r.err;

        std::size_t expected = 0;
        std::size_t links = 0;
        // The iterator does not descend into linked folders, and the link test below keeps a link
        // to a folder from being passed over as a folder.
        for (const auto& item : fs::recursive_directory_iterator(root)) {
            if (item.is_directory() && !item.is_symlink()) {
                continue;
            }
            const std::string name = item.path().lexically_relative(root).generic_string();
            const fs::path written = out / name;
            if (item.is_symlink()) {
                ++links;
                // symlink_status looks at the name itself, so even a dangling link left in the
                // output would fail this.
                EXPECT_FALSE(fs::exists(fs::symlink_status(written))) << name;
                EXPECT_NE(r.err.find("dravik: skipped " + name + ": it is a symbolic link\n"),
                          std::string::npos)
                    << r.err;
                continue;
            }
            ++expected;
            ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(written))) << name;
            // Times first: reading a file may move its access time.
            struct stat info {};
            ASSERT_EQ(stat(written.c_str(), &info), 0);
            ASSERT_TRUE(recorded.count(name)) << name;
            EXPECT_EQ(info.st_mtim.tv_sec, recorded.at(name).mtime) << name;
            struct stat source {};
            ASSERT_EQ(lstat(item.path().c_str(), &source), 0);
            // Ties the time to the source file too, not just to the archive. The access time has
            // no such check, because reading the source may have moved it.
            EXPECT_EQ(info.st_mtim.tv_sec, source.st_mtim.tv_sec) << name;
            EXPECT_EQ(info.st_atim.tv_sec, recorded.at(name).atime) << name;
            EXPECT_TRUE(SameBytes(ReadFile(written), ReadFile(item.path()))) << name;
        }
        EXPECT_EQ(links, 1u);
        // With this tree the line reads "7 written, 1 skipped": six files from the map, the sparse
        // one, and the link.
        EXPECT_NE(r.err.find("dravik: " + std::to_string(expected) + " written, " +
                             std::to_string(links) + " skipped\n"),
                  std::string::npos)
            << r.err;
        // Counting from the output side catches files that should not be there, such as a leftover
        // temporary one.
        std::size_t found = 0;
        for (const auto& item : fs::recursive_directory_iterator(out)) {
            found += item.is_directory() ? 0 : 1;
        }
        EXPECT_EQ(found, expected);
        EXPECT_NE(r.err.find("Extracted " + std::to_string(expected) + " files\n"),
                  std::string::npos);
    }
}

// The ustar format cannot record holes, so --sparse is given only for the other two GNU tar
// formats.
INSTANTIATE_TEST_SUITE_P(
    Tools, TarToolsTest,
    ::testing::Values(ToolCase{"GnuTarGnu", {"tar", "--format=gnu", "--sparse", "-c"}},
                      ToolCase{"GnuTarPosix", {"tar", "--format=posix", "--sparse", "-c"}},
                      ToolCase{"GnuTarUstar", {"tar", "--format=ustar", "-c"}},
                      ToolCase{"BsdtarPax", {"bsdtar", "--format", "pax", "-c"}},
                      ToolCase{"BsdtarUstar", {"bsdtar", "--format", "ustar", "-c"}},
                      ToolCase{"BsdtarGnutar", {"bsdtar", "--format", "gnutar", "-c"}}),
    RowName());

}  // namespace
