// Folders opened and made below an output folder, and files created and read
// in them, never through a link and never opening a FIFO, device or socket.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>

#include "TestFiles.h"
#include "platform/FolderHandle.h"
#include "platform/InTheWay.h"
#include "platform/InputFile.h"
#include "platform/OutputFile.h"

namespace {

namespace fs = std::filesystem;

class FolderHandleTest : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(out / "a" / "b");
        fs::create_directories(outside / "b");
        WriteFile(outside / "secret", "outside");
        root = std::make_shared<FolderHandle>();
        ASSERT_TRUE(root->Open(out.string()));
    }
    void TearDown() override { FolderHandle::UseOneCallResolve(true); }

    TempFolder dir;
    fs::path out = dir / "out";
    fs::path outside = dir / "outside";
    std::shared_ptr<FolderHandle> root;
};

#ifndef _WIN32

// A link anywhere on the way fails the open, in one call and element by
// element alike; folders alone are opened.
TEST_F(FolderHandleTest, AFolderIsOpenedBelowTheRootThroughFoldersOnly) {
    fs::create_symlink(outside, out / "first");
    fs::create_symlink(outside, out / "a" / "middle");
    fs::create_symlink(outside / "b", out / "a" / "b" / "last");
    WriteFile(out / "a" / "file", "f");
    const struct {
        const char* relative;
        int error;
    } cases[] = {
        {"", 0},
        {"a/b", 0},
        {"first/b", ELOOP},
        {"a/middle/b", ELOOP},
        {"a/b/last", ELOOP},
        {"a/file", ENOTDIR},
        {"a/missing", ENOENT},
        {"a/../..", EXDEV},
    };
    for (const bool oneCall : {true, false}) {
        FolderHandle::UseOneCallResolve(oneCall);
        for (const auto& c : cases) {
            FolderHandle folder;
            EXPECT_EQ(folder.OpenBelow(root, c.relative), c.error)
                << c.relative << (oneCall ? " in one call" : " by elements");
            EXPECT_EQ(folder.IsOpen(), c.error == 0) << c.relative;
        }
    }
}

// A socket bound at `path`, its descriptor closed again (the name stays).
void BindSocketAt(const fs::path& path) {
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.string().copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(socket);
}

// What stands where a folder goes decides: a folder is opened, nothing is
// made, anything else is named and left alone. Where a file goes, a file or
// a link is replaced as a name, a folder refused, the rest named untouched;
// a reader refuses all but a regular file. Nothing blocks on a FIFO.
TEST_F(FolderHandleTest, WhatStandsAtANameIsToldAndLeftAlone) {
    WriteFile(out / "file", "old");
    fs::create_directories(out / "folder");
    fs::create_symlink(outside, out / "link");
    ASSERT_EQ(::mkfifo((out / "fifo").c_str(), 0666), 0);
    BindSocketAt(out / "socket");
    const struct {
        const char* name;
        int asFolder;  // MakeIn
        int asFile;    // OutputFile::CreateIn (0: replaced)
        int asSource;  // InputFile::OpenIn (0: read)
    } cases[] = {
        {"new", 0, 0, ENOENT},
        {"folder", 0, EISDIR, EISDIR},
        {"file", ENOTDIR, 0, 0},
        {"link", kLinkInTheWay, 0, kLinkInTheWay},
        {"fifo", kFifoInTheWay, kFifoInTheWay, kFifoInTheWay},
        {"socket", kSocketInTheWay, kSocketInTheWay, kSocketInTheWay},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::file_type type = fs::symlink_status(out / c.name).type();
        InputFile in;
        EXPECT_EQ(in.OpenIn(*root, c.name).value(), c.asSource);
        EXPECT_EQ(in.IsOpen(), c.asSource == 0);
        if (std::string(c.name) != "new") {
            FolderHandle folder;
            EXPECT_EQ(folder.MakeIn(root, c.name), c.asFolder);
            EXPECT_EQ(fs::symlink_status(out / c.name).type(), type);
        }
        OutputFile file;
        EXPECT_EQ(file.CreateIn(*root, c.name).value(), c.asFile);
        EXPECT_EQ(file.IsOpen(), c.asFile == 0);
        if (c.asFile == 0) {
            ASSERT_FALSE(file.WriteAt("new", 3, 0));
            ASSERT_FALSE(file.Close());
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out / c.name)));
            EXPECT_EQ(ReadFile(out / c.name), "new");
        } else {
            EXPECT_EQ(fs::symlink_status(out / c.name).type(), type);
        }
    }
    EXPECT_EQ(ReadFile(outside / "secret"), "outside");
    EXPECT_EQ(ListTree(outside), (std::vector<std::string>{"b/", "secret"}));
}

// A file standing at the name is replaced, never written into: another name
// of it (a hard link elsewhere) keeps the old bytes, the name holds the old
// file until the new one is whole, and a discarded file leaves the old one.
TEST_F(FolderHandleTest, AFileIsReplacedWholeAndNeverWrittenInto) {
    WriteFile(out / "file", "the old bytes");
    fs::create_hard_link(out / "file", outside / "other-name");
    OutputFile file;
    ASSERT_FALSE(file.CreateIn(*root, "file"));
    ASSERT_FALSE(file.WriteAt("new", 3, 0));
    EXPECT_EQ(ReadFile(out / "file"), "the old bytes");
    ASSERT_FALSE(file.Close());
    EXPECT_EQ(ReadFile(out / "file"), "new");
    EXPECT_EQ(ReadFile(outside / "other-name"), "the old bytes");

    OutputFile failed;
    ASSERT_FALSE(failed.CreateIn(*root, "file"));
    ASSERT_FALSE(failed.WriteAt("partial", 7, 0));
    failed.Discard();
    EXPECT_EQ(ReadFile(out / "file"), "new");
    // No temporary name is left behind either way.
    EXPECT_EQ(ListTree(out), (std::vector<std::string>{"a/", "a/b/", "file"}));
}

// A new file that fails is removed only while its name is still it: a
// file another writer put there meanwhile stays.
TEST_F(FolderHandleTest, ADiscardedFileTakesNoOtherFileWithIt) {
    OutputFile file;
    ASSERT_FALSE(file.CreateIn(*root, "name"));
    WriteFile(out / "other", "another writer's");
    fs::rename(out / "other", out / "name");
    file.Discard();
    EXPECT_EQ(ReadFile(out / "name"), "another writer's");
}

#endif  // _WIN32

// Folders are made one below the other, each in the one above it; making one
// that is there opens it.
TEST_F(FolderHandleTest, FoldersAreMadeEachInTheOneAbove) {
    auto at = std::shared_ptr<const FolderHandle>(root);
    for (const char* name : {"new", "deeper", "deepest"}) {
        auto next = std::make_shared<FolderHandle>();
        ASSERT_EQ(next->MakeIn(at, name), 0) << name;
        at = std::move(next);
    }
    EXPECT_TRUE(fs::is_directory(out / "new" / "deeper" / "deepest"));
    FolderHandle again;
    EXPECT_EQ(again.MakeIn(root, "new"), 0);
    OutputFile file;
    ASSERT_FALSE(file.CreateIn(*at, "f.txt"));
    ASSERT_FALSE(file.WriteAt("in", 2, 0));
    ASSERT_FALSE(file.Close());
    EXPECT_EQ(ReadFile(out / "new" / "deeper" / "deepest" / "f.txt"), "in");
}

}  // namespace
