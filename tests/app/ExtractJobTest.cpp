// The extract command and its job against a recording window: every message
// and its order, the log lines, the job's start and end, the password box,
// the folder question, progress and stopping.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include "BackupBuilder.h"
#include "FakeWindow.h"
#include "TarBuilder.h"
#include "TestData.h"
#include "TestFiles.h"
#include "app/ExtractJob.h"

namespace {

const std::string kOpened = "log Backup opened\r\n";
const std::string kStarting = "log Extracting files...\r\n";
const std::string kAccepted = "log Password accepted.\r\n";

std::string CountLine(int count) {
    return "log Done: " + std::to_string(count) + " files extracted\r\n";
}

bool IsCountLine(const std::string& event) {
    return event.rfind("log Done: ", 0) == 0 || event.rfind("log Stopped: ", 0) == 0;
}

// A catalog with a few Chinese words, as the dialog's would give them.
class ChineseWords : public TextCatalog {
public:
    std::string Translate(const char* context, const char* english) const override {
        static const std::map<std::pair<std::string, std::string>, std::string> words = {
            {{"qelvor", "Backup opened"}, "打开备份文件成功"},
            {{"qelvor", "Extracting files..."}, "开始解压文件..."},
            {{"qelvor", "Done: %1 files extracted"}, "解压完成，共解压文件 %1 个"},
            {{"qelvor", "%1 entries could not be written (%2)"}, "%1 个条目无法写入（%2）"},
            {{"outcome", "cannot write %1: %2"}, "无法写入 %1：%2"},
            {{"outcome", "cannot write %1: a file stands where the folder %2 is needed"},
             "无法写入 %1：需要文件夹 %2 的位置上已有一个文件"},
            {{"outcome", "%1 written"}, "已写入 %1 个"},
            {{"outcome", ", %1 failed"}, "，失败 %1 个"},
            {{"system error", "Not a directory"}, "不是目录"},
        };
        const auto found = words.find({context, english});
        return found == words.end() ? english : found->second;
    }
    bool SpeaksEnglish() const override { return false; }
};

class ExtractJobTest : public ::testing::Test {
protected:
    ExtractJobTest() { std::filesystem::create_directories(out); }

    std::u16string Backup(const std::vector<TarEntry>& entries,
                          const BackupLayout& layout = BackupLayout()) {
        WriteFile(backupPath, BuildBackup(layout, BuildTar(TarFormat::Pax, entries)));
        return Utf8ToUtf16(backupPath.string());
    }

    // Waits for the job to end; once it has, its thread holds nothing of
    // the window's any more.
    void WaitForJobs() {
        ASSERT_TRUE(WaitForRunningJobs(std::chrono::seconds(60)));
        EXPECT_EQ(window.use_count(), 1) << "a job thread still holds the window";
    }

    // Clicks the extract button and waits for the job, if one started, to end.
    std::vector<std::string> Click(std::u16string file, std::u16string folder) {
        window->backupFile = std::move(file);
        window->outputFolder = std::move(folder);
        OnExtract<std::u16string>(window);
        WaitForJobs();
        return window->Events();
    }

    // The entry lines of a finished job, batches split into lines.
    static std::vector<std::string> EntryLines(const std::vector<std::string>& events) {
        std::vector<std::string> lines;
        for (const auto& event : events) {
            if (event.rfind("log ", 0) != 0 || event == kOpened || event == kStarting ||
                event == kAccepted || IsCountLine(event)) {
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

    // A backup large enough that a job on it can be stopped midway.
    std::u16string LongBackup(int files = 64) {
        std::vector<TarEntry> entries;
        for (int i = 0; i < files; ++i) {
            entries.push_back(TarEntry::File("f/" + std::to_string(i), RandomBytes(1 << 20, i)));
        }
        return Backup(entries);
    }

    TempDir dir;
    std::filesystem::path backupPath = dir / "backup.ab";
    std::string backupText = backupPath.string();
    std::filesystem::path out = dir / "out";
    std::u16string outText = Utf8ToUtf16(out.string());
    std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();
};

TEST_F(ExtractJobTest, ValidationStopsAtTheFirstProblemAndNamesThePath) {
    const std::u16string backup = Backup({TarEntry::File("a", "1")});
    const std::string missing = (dir / "missing").string();
    const struct {
        const char* name;
        std::u16string file;
        std::u16string folder;
        std::string box;
    } cases[] = {
        {"both empty", u"", u"", "box Choose the backup file"},
        {"no folder", backup, u"", "box Choose the output folder"},
        {"missing backup", Utf8ToUtf16(missing), outText,
         "box The backup file does not exist\n" + missing},
        {"backup is a folder", outText, outText,
         "box This is a folder, not a backup file\n" + out.string()},
        {"folder is a file", backup, backup, "box The output folder is a file\n" + backupText},
        {"padded path", u" " + backup, outText,
         "box The backup file does not exist\n " + backupText},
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
    EXPECT_EQ(events[1], "started");
    EXPECT_EQ(events[2], kOpened);
    EXPECT_EQ(events[3], kStarting);
    EXPECT_EQ(events[events.size() - 2], CountLine(3));
    EXPECT_EQ(events.back(), "ended extracted");
    EXPECT_EQ(EntryLines(events),
              (std::vector<std::string>{"apps/a/_manifest", "apps/a/f/one",
                                        "A second copy of an app begins at clone/apps/a/_manifest: "
                                        "it and everything after it go under clone/",
                                        "clone/apps/a/_manifest"}));
    EXPECT_EQ(ReadFile(out / "clone/apps/a/_manifest"), "2");
    const auto status = window->Status();
    EXPECT_EQ(status->filesWritten.load(), 3);
    EXPECT_EQ(status->backupSize.load(), static_cast<std::int64_t>(file_size(backupPath)));
}

// A missing output folder is offered for creation once, with its parents;
// No leaves everything as it was.
TEST_F(ExtractJobTest, AMissingOutputFolderIsCreatedWhenTheUserSaysYes) {
    const std::u16string backup = Backup({TarEntry::File("x", "x")});
    const auto deep = dir / "new" / "deeper";
    const std::string question =
        "ask The output folder does not exist\n" + deep.string() + "\n\nCreate it?";

    window->yesNo = {false};
    EXPECT_EQ(Click(backup, Utf8ToUtf16(deep.string())),
              (std::vector<std::string>{"clear", question}));
    EXPECT_FALSE(std::filesystem::exists(dir / "new"));

    window = std::make_shared<FakeWindow>();
    window->yesNo = {true};
    const auto events = Click(backup, Utf8ToUtf16(deep.string()));
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[1], question);
    EXPECT_EQ(events[2], "started");
    EXPECT_EQ(events.back(), "ended extracted");
    EXPECT_EQ(ReadFile(deep / "x"), "x");

    // A folder that cannot be made: the box says why.
    WriteFile(dir / "plain", "p");
    window = std::make_shared<FakeWindow>();
    const std::string under = (dir / "plain" / "sub").string();
    EXPECT_EQ(Click(backup, Utf8ToUtf16(under)),
              (std::vector<std::string>{
                  "clear", "ask The output folder does not exist\n" + under + "\n\nCreate it?",
                  "box The output folder cannot be created\n" + under + "\nNot a directory"}));
}

// Each reason a backup cannot be opened has its own message, with the path.
TEST_F(ExtractJobTest, BackupsThatCannotBeOpenedSayWhy) {
    BackupLayout notBackup;
    notBackup.magicLine = "ANDROID BACKUS";
    BackupLayout otherCipher;
    otherCipher.encryptionLine = "AES-128";
    BackupLayout damagedKey;
    damagedKey.encryption = Encryption{};
    damagedKey.encryption->blobOverride = std::string();  // decrypts to nothing
    BackupLayout damagedPayload;
    damagedPayload.compression = Compression::None;
    damagedPayload.compressionLine = "1";
    const struct {
        const char* name;
        BackupLayout layout;
        std::string headline;
    } cases[] = {
        {"not a backup", notBackup, "This is not an Android backup"},
        {"unsupported encryption", otherCipher, "The encryption type is not supported"},
        {"damaged key", damagedKey, "The key in the backup's header cannot be decrypted"},
        {"damaged payload", damagedPayload, "The backup is damaged: its data cannot be read"},
    };
    for (const auto& c : cases) {
        window = std::make_shared<FakeWindow>();
        window->passwords = {"secret"};
        const std::u16string backup = Backup({TarEntry::File("a", "1")}, c.layout);
        const auto events = Click(backup, outText);
        ASSERT_GE(events.size(), 3u) << c.name;
        EXPECT_EQ(events[events.size() - 2], "box " + c.headline + "\n" + backupText) << c.name;
        EXPECT_EQ(events.back(), "ended not opened") << c.name;
    }
}

// A job counts as ended only once its thread has let go of everything it
// held: the application tears the window down (and the process ends) right
// after the wait, which must never race a job thread still running. Many
// short jobs in a row, as a user clicking Extract on a file that is no
// backup; each wait checks that the job's thread no longer holds the window.
TEST_F(ExtractJobTest, AJobThreadHasEndedOnceTheWaitForItReturns) {
    BackupLayout notBackup;
    notBackup.magicLine = "NOT A BACKUP";
    const std::u16string backup = Backup({TarEntry::File("a", "1")}, notBackup);
    for (int i = 0; i < 200; ++i) {
        window = std::make_shared<FakeWindow>();
        const auto events = Click(backup, outText);
        ASSERT_FALSE(events.empty());
        ASSERT_EQ(events.back(), "ended not opened") << i;
        if (HasFailure()) {
            break;
        }
    }
}

// The password box: up to three tries, each answer tried as typed and in
// the 8-bit form of phones before Android 4.4; later boxes say that the last
// password was wrong; Cancel ends with a log line; no password is logged.
TEST_F(ExtractJobTest, EncryptedBackupsAskForThePassword) {
    const std::string first = "password The backup is encrypted!\n" + backupText + "\n\nPassword:";
    const std::string again = "password The password is wrong.\n" + backupText + "\n\nPassword:";
    const std::string cancelled = "log No password was given: nothing was extracted.\r\n";
    using Answers = std::deque<std::optional<std::string>>;
    const struct {
        const char* name;
        std::string password;  // the bytes the backup was made with
        Answers answers;
        std::vector<std::string> asked;
        std::string ending;  // the first event after the boxes
    } cases[] = {
        {"right", "secret", Answers{"secret"}, {first}, kAccepted},
        {"wrong, then right", "secret", Answers{"Secret", "secret"}, {first, again}, kAccepted},
        {"old phone form", "caf\xE9", Answers{"caf\xC3\xA9"}, {first}, kAccepted},
        {"three wrong",
         "secret",
         Answers{"wrong-1", "wrong-2", "wrong-3", "secret"},  // never part of a temporary path
         {first, again, again},
         "box The password is wrong.\n" + backupText},
        {"cancel", "secret", Answers{std::nullopt}, {first}, cancelled},
        {"wrong, then cancel", "secret", Answers{"wrong", std::nullopt}, {first, again}, cancelled},
        {"empty", "secret", Answers{""}, {first}, "box The password is empty\n" + backupText},
    };
    for (const auto& c : cases) {
        window = std::make_shared<FakeWindow>();
        window->passwords = c.answers;
        BackupLayout layout;
        layout.encryption = Encryption{};
        layout.encryption->password = c.password;
        layout.encryption->rounds = 100;
        const auto events = Click(Backup({TarEntry::File("a", "1")}, layout), outText);
        std::vector<std::string> asked;
        std::copy_if(events.begin(), events.end(), std::back_inserter(asked),
                     [](const std::string& e) { return e.rfind("password ", 0) == 0; });
        EXPECT_EQ(asked, c.asked) << c.name;
        ASSERT_GT(events.size(), 2 + asked.size()) << c.name;
        EXPECT_EQ(events[2 + asked.size()], c.ending) << c.name;
        const bool opened = c.ending == kAccepted;
        EXPECT_EQ(events.back(), opened ? "ended extracted" : "ended not opened") << c.name;
        EXPECT_EQ(std::filesystem::exists(out / "a"), opened) << c.name;
        for (const std::string& event : events) {
            for (const auto& answer : c.answers) {
                if (answer && !answer->empty() && event.rfind("password ", 0) != 0) {
                    EXPECT_EQ(event.find(*answer), std::string::npos) << c.name << ": " << event;
                }
            }
        }
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
    }
}

TEST_F(ExtractJobTest, ABackupWithoutFilesEndsWithCountZero) {
    const std::u16string backup = Backup({TarEntry::Dir("apps/"), TarEntry::Dir("apps/a/")});
    EXPECT_EQ(Click(backup, outText),
              (std::vector<std::string>{"clear", "started", kOpened, kStarting, CountLine(0),
                                        "ended extracted"}));
}

TEST_F(ExtractJobTest, AnEntryThatCannotBeWrittenIsNamedWithItsReasonAndNotCounted) {
    const std::u16string backup = Backup(
        {TarEntry::File("a", "file"), TarEntry::File("a/b", "blocked"), TarEntry::File("c", "c")});
    const auto events = Click(backup, outText);
    EXPECT_EQ(
        EntryLines(events),
        (std::vector<std::string>{"a", "a/b",
                                  "cannot write a/b: a file stands where the folder a is "
                                  "needed",
                                  "c", "1 entries could not be written (2 written, 1 failed)"}));
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[events.size() - 3], CountLine(2));
    EXPECT_EQ(events.back(), "ended extracted");
}

// The job's words, its own and the engine's, come from the window's catalog.
TEST_F(ExtractJobTest, TheLogSpeaksTheCatalogsLanguage) {
    const ChineseWords chinese;
    window->words = &chinese;
    const std::u16string backup = Backup(
        {TarEntry::File("a", "file"), TarEntry::File("a/b", "blocked"), TarEntry::File("c", "c")});
    const auto events = Click(backup, outText);
    ASSERT_GE(events.size(), 5u);
    EXPECT_EQ(events[2], "log 打开备份文件成功\r\n");
    EXPECT_EQ(events[3], "log 开始解压文件...\r\n");
    const std::vector<std::string> lines = EntryLines(events);
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "无法写入 a/b：需要文件夹 a 的位置上已有一个文件"),
        lines.end());
    EXPECT_EQ(events[events.size() - 3], "log 解压完成，共解压文件 2 个\r\n");
    EXPECT_EQ(events[events.size() - 2], "log 1 个条目无法写入（已写入 2 个，失败 1 个）\r\n");
}

// A backup cut inside a file: the file is named as cut short, and after the
// count line a line says the run ended early and why.
TEST_F(ExtractJobTest, ACutBackupSaysWhatWasNotWrittenAfterTheCount) {
    const std::string whole = BuildBackup(
        BackupLayout(), BuildTar(TarFormat::Pax, {TarEntry::File("a", "1"),
                                                  TarEntry::File("big", RandomBytes(300000, 5))}));
    WriteFile(backupPath, whole.substr(0, whole.size() - 100000));
    const auto events = Click(Utf8ToUtf16(backupText), outText);
    const std::vector<std::string> lines = EntryLines(events);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "a");
    EXPECT_EQ(lines[1], "big");
    EXPECT_EQ(lines[2].rfind("cut short big: ", 0), 0u) << lines[2];
    EXPECT_NE(lines.back().find("1 entries could not be written"), std::string::npos);
    EXPECT_NE(lines.back().find("is cut short"), std::string::npos) << lines.back();
    EXPECT_EQ(events[events.size() - 3], CountLine(1));
}

// Progress while a long job runs, drawn from the status the window holds:
// the bytes the archive reader has consumed grow towards the file's size.
TEST_F(ExtractJobTest, TheStatusShowsProgressDuringTheJob) {
    window->backupFile = LongBackup(24);
    window->outputFolder = outText;
    OnExtract<std::u16string>(window);
    const std::shared_ptr<JobStatus> status = window->Status();
    ASSERT_NE(status, nullptr);
    std::vector<std::int64_t> seen;
    const auto sample = [&] {
        const std::int64_t bytes = status->backupBytes.load();
        if (seen.empty() || bytes != seen.back()) {
            seen.push_back(bytes);
        }
    };
    do {
        sample();
    } while (!WaitForRunningJobs(std::chrono::milliseconds(2)));
    WaitForJobs();
    const auto size = static_cast<std::int64_t>(file_size(backupPath));
    EXPECT_EQ(status->backupSize.load(), size);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_GT(seen.size(), 2u) << "the figures changed during the run";
    EXPECT_LE(status->backupBytes.load(), size);
    EXPECT_GT(status->backupBytes.load(), size * 9 / 10);
    EXPECT_EQ(status->filesWritten.load(), 24);
}

// Cancel through the job's own stop request, and the application stopping
// every job: the run ends as stopped, saying how many files were written,
// with every file its log shows as written whole.
TEST_F(ExtractJobTest, StoppingAJobEndsItCleanly) {
    for (const bool cancelButton : {true, false}) {
        window = std::make_shared<FakeWindow>();
        window->backupFile = LongBackup();
        window->outputFolder = outText;
        OnExtract<std::u16string>(window);
        const std::shared_ptr<JobStatus> status = window->Status();
        while (status->filesWritten.load() < 3 &&
               !WaitForRunningJobs(std::chrono::milliseconds(1))) {
        }
        if (cancelButton) {
            status->stop.request_stop();
            WaitForJobs();
        } else {
            StopRunningJobs([] {});
        }
        EXPECT_EQ(RunningJobCount(), 0u);
        const auto events = window->Events();
        ASSERT_GE(events.size(), 3u);
        EXPECT_EQ(events.back(), "ended stopped") << cancelButton;
        EXPECT_EQ(events[events.size() - 3],
                  "log Stopped: " + std::to_string(status->filesWritten.load()) +
                      " files extracted before the stop\r\n");
        const std::vector<std::string> lines = EntryLines(events);
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find("stopped before the end"), std::string::npos) << lines.back();
        int whole = 0;
        for (int i = 0; i < 64; ++i) {
            const std::string name = "f/" + std::to_string(i);
            const bool logged = std::find(lines.begin(), lines.end(), name) != lines.end();
            const bool cut =
                std::find(lines.begin(), lines.end(),
                          "cut short " + name +
                              ": the extraction was stopped (the bytes that came are kept)") !=
                lines.end();
            if (logged && !cut) {
                EXPECT_EQ(ReadFile(out / name), RandomBytes(1 << 20, i)) << i;
                ++whole;
            }
        }
        EXPECT_EQ(whole, status->filesWritten.load());
        EXPECT_LT(whole, 64);
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
    }
    // A job started afterwards runs to its end.
    window = std::make_shared<FakeWindow>();
    const auto later = Click(Backup({TarEntry::File("x", "x")}), outText);
    EXPECT_EQ(later[later.size() - 2], CountLine(1));
}

// Folder names that sanitising would change still receive the files.
TEST_F(ExtractJobTest, TheOutputFolderIsUsedAsNamed) {
#ifdef _WIN32
    GTEST_SKIP() << "no folder on Windows has a name that sanitising changes (':' and '?' are "
                    "not allowed in names there)";
#endif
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
