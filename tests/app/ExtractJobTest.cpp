// The extract command and its job against a recording window: every message
// and its order, the log lines, the button states.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "BackupBuilder.h"
#include "FakeWindow.h"
#include "TarBuilder.h"
#include "TestData.h"
#include "TestFiles.h"
#include "app/ExtractJob.h"

namespace {

const std::string kOpenFailed = "box 打开AB文件失败，文件错误或已加密";
const std::string kOpened = "log 打开备份文件成功\r\n";
const std::string kStarting = "log 开始解压文件...\r\n";

std::string CountLine(int count) {
    return "log 解压完成，共解压文件 " + std::to_string(count) + " 个\r\n";
}

class ExtractJobTest : public ::testing::Test {
protected:
    ExtractJobTest() { std::filesystem::create_directories(out); }

    std::u16string Backup(const std::vector<TarEntry>& entries,
                          const BackupLayout& layout = BackupLayout()) {
        const auto path = dir / "backup.ab";
        WriteFile(path, BuildBackup(layout, BuildTar(TarFormat::Pax, entries)));
        return Utf8ToUtf16(path.string());
    }

    // Clicks the extract button and waits for the job, if one started, to end.
    std::vector<std::string> Click(std::u16string file, std::u16string folder) {
        window->backupFile = std::move(file);
        window->outputFolder = std::move(folder);
        OnExtract<std::u16string>(window);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (RunningJobs().load() > 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(RunningJobs().load(), 0);
        return window->Events();
    }

    // The log lines of a finished job, batches split into lines.
    static std::vector<std::string> EntryLines(const std::vector<std::string>& events) {
        std::vector<std::string> lines;
        for (const auto& event : events) {
            if (event.rfind("log ", 0) != 0 || event == kOpened || event == kStarting ||
                event.find("解压完成") != std::string::npos) {
                continue;
            }
            std::size_t start = 4;
            for (std::size_t end; (end = event.find("\r\n", start)) != std::string::npos;
                 start = end + 2) {
                lines.push_back(event.substr(start, end - start));
            }
        }
        return lines;
    }

    TempDir dir;
    std::filesystem::path out = dir / "out";
    std::u16string outText = Utf8ToUtf16(out.string());
    std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();
};

TEST_F(ExtractJobTest, ValidationStopsAtTheFirstProblem) {
    const std::u16string backup = Backup({TarEntry::File("a", "1")});
    const std::u16string aFile = Utf8ToUtf16((dir / "backup.ab").string());
    const std::u16string missing = Utf8ToUtf16((dir / "missing").string());
    const struct {
        const char* name;
        std::u16string file;
        std::u16string folder;
        std::string box;
    } cases[] = {
        {"both empty", u"", u"", "box 请选择AB文件"},
        {"no folder", backup, u"", "box 请选择保存目录"},
        {"missing backup", missing, outText, "box AB文件不存在"},
        {"missing folder", backup, missing, "box 保存目录不存在"},
        {"folder is a file", backup, aFile, "box 保存目录不存在"},
        {"padded path", u" " + backup, outText, "box AB文件不存在"},
    };
    for (const auto& c : cases) {
        window = std::make_shared<FakeWindow>();
        EXPECT_EQ(Click(c.file, c.folder), (std::vector<std::string>{"clear", c.box})) << c.name;
    }
}

TEST_F(ExtractJobTest, AGoodBackupLogsEveryEntryAndTheCount) {
    const std::u16string backup =
        Backup({TarEntry::File("apps/a/_manifest", "m"), TarEntry::Dir("apps/a/f/"),
                TarEntry::File("apps/a/f/one", "1"), TarEntry::File("apps/a/_manifest", "2")});
    const auto events = Click(backup, outText + u"/");
    ASSERT_GE(events.size(), 6u);
    EXPECT_EQ(events[0], "clear");
    EXPECT_EQ(events[1], "disable");
    EXPECT_EQ(events[2], kOpened);
    EXPECT_EQ(events[3], kStarting);
    EXPECT_EQ(events[events.size() - 2], CountLine(3));
    EXPECT_EQ(events.back(), "enable");
    EXPECT_EQ(EntryLines(events), (std::vector<std::string>{"apps/a/_manifest", "apps/a/f/one",
                                                            "clone/apps/a/_manifest"}));
    EXPECT_EQ(ReadFile(out / "clone/apps/a/_manifest"), "2");
}

TEST_F(ExtractJobTest, BackupsThatCannotBeOpenedShowTheFailureBox) {
    BackupLayout encrypted;
    encrypted.encryption = Encryption{};
    const std::u16string encryptedBackup = Backup({TarEntry::File("a", "1")}, encrypted);
    EXPECT_EQ(Click(encryptedBackup, outText),
              (std::vector<std::string>{"clear", "disable", kOpenFailed, "enable"}));

    // A folder passes the existence check, then fails to open as a backup.
    window = std::make_shared<FakeWindow>();
    EXPECT_EQ(Click(outText, outText),
              (std::vector<std::string>{"clear", "disable", kOpenFailed, "enable"}));
}

TEST_F(ExtractJobTest, ABackupWithoutFilesEndsWithCountZero) {
    const std::u16string backup = Backup({TarEntry::Dir("apps/"), TarEntry::Dir("apps/a/")});
    EXPECT_EQ(
        Click(backup, outText),
        (std::vector<std::string>{"clear", "disable", kOpened, kStarting, CountLine(0), "enable"}));
}

TEST_F(ExtractJobTest, AnEntryThatCannotBeWrittenIsNamedWithItsReasonAndNotCounted) {
    const std::u16string backup = Backup(
        {TarEntry::File("a", "file"), TarEntry::File("a/b", "blocked"), TarEntry::File("c", "c")});
    const auto events = Click(backup, outText);
    EXPECT_EQ(EntryLines(events),
              (std::vector<std::string>{"a", "a/b", "c", "cannot write a/b: Not a directory",
                                        "1 entries could not be written (2 written, 1 failed)"}));
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[events.size() - 3], CountLine(2));
    EXPECT_EQ(events.back(), "enable");
}

// A backup cut inside a file: the file is named as cut short, and after the
// count line a line says the run ended early and why.
TEST_F(ExtractJobTest, ACutBackupSaysWhatWasNotWrittenAfterTheCount) {
    const auto path = dir / "backup.ab";
    const std::string whole = BuildBackup(
        BackupLayout(), BuildTar(TarFormat::Pax, {TarEntry::File("a", "1"),
                                                  TarEntry::File("big", RandomBytes(300000, 5))}));
    WriteFile(path, whole.substr(0, whole.size() - 100000));
    const auto events = Click(Utf8ToUtf16(path.string()), outText);
    const std::vector<std::string> lines = EntryLines(events);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "a");
    EXPECT_EQ(lines[1], "big");
    EXPECT_EQ(lines[2].rfind("cut short big: ", 0), 0u) << lines[2];
    EXPECT_NE(lines.back().find("1 entries could not be written"), std::string::npos);
    EXPECT_NE(lines.back().find("ended early"), std::string::npos) << lines.back();
    EXPECT_EQ(events[events.size() - 3], CountLine(1));
}

// Closing the window stops a running job and waits for it: it ends as a
// stopped run, with every file its log shows as written whole.
TEST_F(ExtractJobTest, StoppingTheJobsEndsARunningJobCleanly) {
    std::vector<TarEntry> entries;
    for (int i = 0; i < 64; ++i) {
        entries.push_back(TarEntry::File("f/" + std::to_string(i), RandomBytes(1 << 20, i)));
    }
    window->backupFile = Backup(entries);
    window->outputFolder = outText;
    OnExtract<std::u16string>(window);
    while (RunningJobs().load() > 0 && window->Events().size() < 6) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    StopRunningJobs([] {});
    EXPECT_EQ(RunningJobs().load(), 0);
    const auto events = window->Events();
    EXPECT_EQ(events.back(), "enable");
    const std::vector<std::string> lines = EntryLines(events);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("stopped before the end"), std::string::npos) << lines.back();
    for (int i = 0; i < 64; ++i) {
        const auto file = out / "f" / std::to_string(i);
        if (std::filesystem::exists(file) &&
            std::find(lines.begin(), lines.end(),
                      "cut short f/" + std::to_string(i) +
                          ": the extraction was stopped (the bytes "
                          "that came are kept)") == lines.end()) {
            EXPECT_EQ(ReadFile(file), RandomBytes(1 << 20, i)) << i;
        }
    }
    // A job started afterwards runs to its end.
    window = std::make_shared<FakeWindow>();
    const auto later = Click(Backup({TarEntry::File("x", "x")}), outText);
    EXPECT_EQ(later[later.size() - 2], CountLine(1));
}

// Folder names that sanitising would change still receive the files.
TEST_F(ExtractJobTest, TheOutputFolderIsUsedAsNamed) {
    const auto named = dir / "saved: now?";
    std::filesystem::create_directories(named);
    const std::u16string backup = Backup({TarEntry::File("x", "x")});
    const auto events = Click(backup, Utf8ToUtf16(named.string()));
    EXPECT_EQ(events[events.size() - 2], CountLine(1));
    EXPECT_EQ(ReadFile(named / "x"), "x");
}

TEST_F(ExtractJobTest, ManyEntriesAllReachTheLogInOrder) {
    std::vector<TarEntry> entries;
    std::vector<std::string> names;
    for (int i = 0; i < 500; ++i) {
        names.push_back("f/" + std::to_string(i));
        entries.push_back(TarEntry::File(names.back(), ""));
    }
    const auto events = Click(Backup(entries), outText);
    EXPECT_EQ(EntryLines(events), names);
    EXPECT_EQ(events[events.size() - 2], CountLine(500));
}

}  // namespace
