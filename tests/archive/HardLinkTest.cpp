// Links and the types tar cannot hold: a hard link to a file this run wrote
// is a copy, never a link; other links and special files are skipped with
// their reason.

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <utility>

#include "ExtractorFixture.h"
#include "platform/InTheWay.h"

namespace {

#ifndef _WIN32
struct stat StatOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info;
}
#endif

TEST_F(ExtractorFixture, AHardLinkToAWrittenFileIsACopy) {
    for (const std::size_t lanes : {std::size_t{0}, std::size_t{2}}) {
        options.writerThreads = lanes;
        ASSERT_TRUE(OpenTar({TarEntry::File("apps/a/f/photo.jpg", "jpeg bytes", 1500000000),
                             TarEntry::HardLink("apps/a/f/copy.jpg", "apps/a/f/photo.jpg")}));
        RecordingSink runSink;
        const ExtractTotals run = backup->Extract(OutFolder(), options, runSink);
        EXPECT_EQ(run.written, 2) << lanes;
        EXPECT_EQ(ReadFile(out / "apps/a/f/copy.jpg"), "jpeg bytes");
#ifndef _WIN32  // (Windows' stat gives no link count or file number)
        const struct stat copy = StatOf(out / "apps/a/f/copy.jpg");
        EXPECT_TRUE(S_ISREG(copy.st_mode));
        EXPECT_EQ(copy.st_nlink, 1u);
        EXPECT_NE(copy.st_ino, StatOf(out / "apps/a/f/photo.jpg").st_ino);
#endif
        ASSERT_EQ(runSink.outcomes.size(), 2u);
        EXPECT_EQ(runSink.outcomes[1].type, EntryType::HardLink);
        EXPECT_EQ(runSink.outcomes[1].size, 10);
    }
}

TEST_F(ExtractorFixture, HardLinksToFilesNotWrittenAreSkipped) {
    ASSERT_TRUE(OpenTar({TarEntry::File("blocker", "file"), TarEntry::File("blocker/x", "fails"),
                         TarEntry::HardLink("to-failed", "blocker/x"),
                         TarEntry::HardLink("to-missing", "not/in/the/archive"),
                         TarEntry::Link("symlink", "blocker"),
                         TarEntry::HardLink("to-symlink", "symlink")}));
    Extract();
    EXPECT_EQ(Tree(), std::vector<std::string>{"blocker"});
    for (const char* name : {"to-failed", "to-missing", "to-symlink"}) {
        ASSERT_NE(sink.Find(name), nullptr) << name;
        EXPECT_EQ(sink.Find(name)->skip, SkipReason::LinkTarget) << name;
    }
}

TEST_F(ExtractorFixture, AHardLinkFollowsItsTargetToItsNewName) {
    ASSERT_TRUE(OpenTar({TarEntry::File("a:b.txt", "first"), TarEntry::File("a_b.txt", "second"),
                         TarEntry::HardLink("link-to-second", "a_b.txt"),
                         TarEntry::HardLink("link-to-first", "a:b.txt")}));
    EXPECT_EQ(Extract(), 4);
    EXPECT_EQ(ReadFile(out / "link-to-second"), "second");
    EXPECT_EQ(ReadFile(out / "link-to-first"), "first");
}

// Hard and symbolic links as GNU tar and bsdtar store them, from a real
// folder: the second name of a file is a copy, the symbolic link is skipped.
TEST_F(ExtractorFixture, LinksFromOtherTarWritersAreCopiedOrSkipped) {
#ifdef _WIN32
    GTEST_SKIP() << "GNU tar and bsdtar are not run on Windows";
#else
    const auto tree = dir / "tree";
    std::filesystem::create_directories(tree / "data");
    WriteFile(tree / "data/original.txt", "shared bytes");
    std::filesystem::create_hard_link(tree / "data/original.txt", tree / "data/second.txt");
    std::filesystem::create_symlink("original.txt", tree / "data/link.txt");
    for (const std::string tool : {"tar --format=gnu", "bsdtar --format=pax"}) {
        const auto tarPath = dir / "made.tar";
        const std::string command = "cd '" + tree.string() + "' && " + tool + " -cf '" +
                                    tarPath.string() + "' data/original.txt data/second.txt " +
                                    "data/link.txt";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        RecordingSink runSink;
        ASSERT_TRUE(OpenBackup(ReadFile(tarPath)));
        const ExtractTotals run = backup->Extract(OutFolder(), options, runSink);
        EXPECT_EQ(run.written, 2) << tool;
        EXPECT_EQ(ReadFile(out / "data/second.txt"), "shared bytes") << tool;
        EXPECT_EQ(StatOf(out / "data/second.txt").st_nlink, 1u) << tool;
        EXPECT_FALSE(
            std::filesystem::exists(std::filesystem::symlink_status(out / "data/link.txt")))
            << tool;
        ASSERT_NE(runSink.Find("data/link.txt"), nullptr) << tool;
        EXPECT_EQ(runSink.Find("data/link.txt")->type, EntryType::SymbolicLink) << tool;
    }
#endif
}

// A sparse file of 1 GiB with four more names, as GNU tar and bsdtar store
// it: every copy has the file's bytes and keeps its holes, so that the five
// files together take a few MiB of disk, and the run takes moments.
TEST_F(ExtractorFixture, CopiesOfASparseFileKeepItsHoles) {
#ifdef _WIN32
    GTEST_SKIP() << "GNU tar and bsdtar are not run on Windows";
#else
    constexpr std::int64_t kSize = std::int64_t{1} << 30;
    constexpr std::int64_t kMostOnDisk = std::int64_t{4} << 20;
    const auto tree = dir / "tree";
    std::filesystem::create_directories(tree / "data");
    {
        std::ofstream file(tree / "data/sparse.img", std::ios::binary);
        file << "head";
        file.seekp(kSize / 2);
        file << "middle";
        file.seekp(kSize - 4);
        file << "tail";
    }
    const std::vector<std::string> links{"data/one", "data/two", "data/three", "data/four"};
    for (const std::string& link : links) {
        std::filesystem::create_hard_link(tree / "data/sparse.img", tree / link);
    }
    for (const std::string tool :
         {"tar --format=gnu --sparse", "tar --format=pax --sparse --sparse-version=1.0",
          "bsdtar --format=pax"}) {
        SCOPED_TRACE(tool);
        const auto tarPath = dir / "made.tar";
        const std::string command =
            "cd '" + tree.string() + "' && " + tool + " -cf '" + tarPath.string() + "' data";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        ASSERT_LT(std::filesystem::file_size(tarPath), 1u << 20);
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        RecordingSink runSink;
        ASSERT_TRUE(OpenBackup(ReadFile(tarPath)));
        const ExtractTotals run = backup->Extract(OutFolder(), options, runSink);
        EXPECT_EQ(run.written, 5);
        EXPECT_TRUE(run.Whole());
        std::int64_t onDisk = 0;
        for (const char* name :
             {"data/sparse.img", "data/one", "data/two", "data/three", "data/four"}) {
            const struct stat info = StatOf(out / name);
            EXPECT_EQ(info.st_size, kSize) << name;
            EXPECT_TRUE(SameFileBytes(out / name, tree / name)) << name;
            onDisk += static_cast<std::int64_t>(info.st_blocks) * 512;
        }
        EXPECT_LE(onDisk, kMostOnDisk);
    }
#endif
}

// What happens to the file a hard link names just before it is copied: a
// symbolic link put at its name is not followed (the copy fails, and the
// file it leads to stays unread), and a stop leaves the copy cut short (and
// removed).
TEST_F(ExtractorFixture, AHardLinksCopyEndsAsItsSourceOrTheStopSays) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need privileges on Windows";
#else
    // Runs `before` as the entry `link` starts, just before its copy.
    class BeforeTheLink : public RecordingSink {
    public:
        explicit BeforeTheLink(std::function<void()> before) : before(std::move(before)) {}
        void EntryStarting(const EntryInfo& entry) override {
            RecordingSink::EntryStarting(entry);
            if (entry.path.Utf8() == "link") {
                before();
            }
        }

    private:
        std::function<void()> before;
    };
    WriteFile(dir / "outside", "not to be copied");
    const struct {
        const char* name;
        std::function<void()> before;
        OutcomeKind kind;
        int systemError;
        CutReason cut;
    } rows[] = {
        {"a symbolic link in its place",
         [&] {
             std::filesystem::remove(out / "data");
             std::filesystem::create_symlink(dir / "outside", out / "data");
         },
         OutcomeKind::Failed, kLinkInTheWay, CutReason::None},
        {"a stop", [&] { stop.request_stop(); }, OutcomeKind::CutShort, 0, CutReason::Stopped},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        ASSERT_TRUE(OpenTar(
            {TarEntry::File("data", "the file's bytes"), TarEntry::HardLink("link", "data")}));
        BeforeTheLink runSink(row.before);
        backup->Extract(OutFolder(), options, runSink, stop.get_token());
        const EntryOutcome* link = runSink.Find("link");
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->kind, row.kind);
        EXPECT_EQ(link->systemError, row.systemError);
        EXPECT_EQ(link->cut, row.cut);
        if (row.kind != OutcomeKind::Written) {
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(out / "link")));
        }
        EXPECT_EQ(ReadFile(dir / "outside"), "not to be copied");
    }
#endif
}

// Tar has no socket type; cpio does. A socket stored by bsdtar is skipped
// with its type, and the file after it is written.
TEST_F(ExtractorFixture, ASocketFromACpioArchiveIsSkippedWithItsType) {
#ifdef _WIN32
    GTEST_SKIP() << "no Unix sockets or bsdtar on Windows";
#else
    const auto tree = dir / "tree";
    std::filesystem::create_directories(tree);
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (tree / "sock").string();
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    close(listener);
    WriteFile(tree / "after.txt", "after");
    const auto cpio = dir / "made.cpio";
    const std::string command = "cd '" + tree.string() + "' && bsdtar --format=newc -cf '" +
                                cpio.string() + "' sock after.txt";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ASSERT_TRUE(OpenBackup(ReadFile(cpio)));
    EXPECT_EQ(Extract(), 1);
    ASSERT_NE(sink.Find("sock"), nullptr);
    EXPECT_EQ(sink.Find("sock")->type, EntryType::Socket);
    EXPECT_EQ(sink.Find("sock")->skip, SkipReason::NotRegular);
    EXPECT_EQ(ReadFile(out / "after.txt"), "after");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(out / "sock")));
#endif
}

}  // namespace
