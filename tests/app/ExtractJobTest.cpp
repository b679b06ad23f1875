// The extract command and its job against a recording window: every message
// and its order, the log lines, the job's start and end, the password box,
// the folder question, progress and stopping.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <thread>

#include "BackupBuilder.h"
#include "FakeWindow.h"
#include "TarBuilder.h"
#include "TestData.h"
#include "TestFiles.h"
#include "app/ExtractJob.h"
#include "app/JobLog.h"
#include "app/ProgressText.h"
#include "app/RunningJobs.h"
#include "engine/archive/OutcomeText.h"

namespace {

const std::string kOpened = "log Backup opened\r\n";
const std::string kStarting = "log Extracting files...\r\n";
const std::string kAccepted = "log Password accepted.\r\n";

std::string CountLine(int count) {
    return "log Done: " + std::to_string(count) + (count == 1 ? " file" : " files") +
           " extracted\r\n";
}

bool IsCountLine(const std::string& event) {
    return event.rfind("log Done: ", 0) == 0 || event.rfind("log Stopped: ", 0) == 0;
}

// The lines of one log event.
std::vector<std::string> Lines(const std::string& event) {
    std::vector<std::string> lines;
    std::size_t start = event.rfind("log ", 0) == 0 ? 4 : 0;
    for (std::size_t end; (end = event.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(event.substr(start, end - start));
    }
    return lines;
}

// The closing lines of a finished job: its last log event, which the job
// appends after the window has shown every entry's line.
std::vector<std::string> ClosingLines(const std::vector<std::string>& events) {
    for (auto event = events.rbegin(); event != events.rend(); ++event) {
        if (event->rfind("log ", 0) == 0) {
            return Lines(*event);
        }
    }
    return {};
}

// A catalog with a few Chinese words, as the dialog's would give them.
class ChineseCatalog : public TextCatalog {
public:
    std::string Translate(const char* context, const char* english) const override {
        static const std::map<std::pair<std::string, std::string>, std::string> texts = {
            {{"qelvor", "Backup opened"}, "打开备份文件成功"},
            {{"qelvor", "Extracting files..."}, "开始解压文件..."},
            {{"qelvor", "%n files written"}, "已写入 %n 个文件"},
            {{"qelvor", "%n could not be written"}, "%n 个无法写入"},
            {{"qelvor", "%1, %2"}, "%1，%2"},
            {{"outcome", "cannot write %1: %2"}, "无法写入 %1：%2"},
            {{"outcome", "cannot write %1: a file stands where the folder %2 is needed"},
             "无法写入 %1：需要文件夹 %2 的位置上已有一个文件"},
            {{"outcome", "%1 written"}, "已写入 %1 个"},
            {{"outcome", ", %1 failed"}, "，失败 %1 个"},
            {{"system error", "Not a directory"}, "不是目录"},
            {{"system error", "Is a directory"}, "是一个目录"},
        };
        const auto found = texts.find({context, english});
        return found == texts.end() ? english : found->second;
    }
    // Chinese has one form: the key's translation.
    std::string TranslatePlural(const char* context, const char*, const char* plural,
                                std::int64_t count) const override {
        static const std::map<std::string, std::string> counted = {
            {"Done: %n files extracted", "解压完成，共解压文件 %n 个"},
            {"%n entries could not be written (%1)", "%n 个条目无法写入（%1）"},
            {"%n files written", "已写入 %n 个文件"},
            {"%n could not be written", "%n 个无法写入"},
        };
        const auto found = counted.find(plural);
        return WithCount(found == counted.end() ? Translate(context, plural) : found->second,
                         count);
    }
    bool SpeaksEnglish() const override { return false; }
};

class ExtractJobTest : public ::testing::Test {
protected:
    ExtractJobTest() { std::filesystem::create_directories(out); }

    std::string Backup(const std::vector<TarEntry>& entries,
                       const BackupLayout& layout = BackupLayout()) {
        WriteFile(backupPath, BuildBackup(layout, BuildTar(TarFormat::Pax, entries)));
        return backupPath.string();
    }

    // Waits for the job to end; once it has, its thread holds nothing of
    // the window's any more.
    void WaitForJobs() {
        ASSERT_TRUE(WaitForRunningJobs(std::chrono::seconds(60)));
        EXPECT_EQ(window.use_count(), 1) << "a job thread still holds the window";
    }

    // Clicks the extract button and waits for the job, if one started, to end.
    std::vector<std::string> Click(std::string file, std::string folder) {
        window->backupFile = std::move(file);
        window->outputFolder = std::move(folder);
        OnExtract(window);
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
            for (std::string& line : Lines(event)) {
                lines.push_back(std::move(line));
            }
        }
        return lines;
    }

    // A backup large enough that a job on it can be stopped midway.
    std::string LongBackup(int files = 64) {
        std::vector<TarEntry> entries;
        for (int i = 0; i < files; ++i) {
            entries.push_back(TarEntry::File("f/" + std::to_string(i), RandomBytes(1 << 20, i)));
        }
        return Backup(entries);
    }

    TempFolder dir;
    std::filesystem::path backupPath = dir / "backup.ab";
    std::string backupText = backupPath.string();
    std::filesystem::path out = dir / "out";
    std::string outText = out.string();
    std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();
};

TEST_F(ExtractJobTest, ValidationStopsAtTheFirstProblemAndNamesThePath) {
    const std::string backup = Backup({TarEntry::File("a", "1")});
    const std::string missing = (dir / "missing").string();
    const struct {
        const char* name;
        std::string file;
        std::string folder;
        std::string box;
    } cases[] = {
        {"both empty", "", "", "box Choose the backup file"},
        {"no folder", backup, "", "box Choose the output folder"},
        {"missing backup", missing, outText, "box The backup file does not exist\n" + missing},
        {"backup is a folder", outText, outText,
         "box This is a folder, not a backup file\n" + out.string()},
        {"folder is a file", backup, backup, "box The output folder is a file\n" + backupText},
        {"padded path", " " + backup, outText,
         "box The backup file does not exist\n " + backupText},
    };
    for (const auto& c : cases) {
        window = std::make_shared<FakeWindow>();
        EXPECT_EQ(Click(c.file, c.folder), (std::vector<std::string>{"clear", c.box})) << c.name;
    }
}

TEST_F(ExtractJobTest, AGoodBackupLogsEveryEntryAndTheCount) {
    const std::string backup =
        Backup({TarEntry::File("apps/a/_manifest", "m"), TarEntry::Folder("apps/a/f/"),
                TarEntry::File("apps/a/f/one", "1"), TarEntry::File("apps/a/_manifest", "2")});
    const auto events = Click(backup, outText + "/");
    ASSERT_GE(events.size(), 6u);
    EXPECT_EQ(events[0], "clear");
    EXPECT_EQ(events[1], "started");
    EXPECT_EQ(events[2], kOpened);
    EXPECT_EQ(events[3], kStarting);
    EXPECT_EQ(events[events.size() - 2], CountLine(3));
    EXPECT_EQ(events.back(), "ended extracted");
    // Each file once it is written; the clone's line comes before the first
    // file under clone/ (the outcomes of files written on other threads may
    // come after it, and in the order they end).
    std::vector<std::string> lines = EntryLines(events);
    const std::string clone =
        "A second copy of an app begins at clone/apps/a/_manifest: it and everything after it go "
        "under clone/";
    const auto cloneAt = std::find(lines.begin(), lines.end(), clone);
    ASSERT_NE(cloneAt, lines.end());
    EXPECT_LT(cloneAt - lines.begin(),
              std::find(lines.begin(), lines.end(), "clone/apps/a/_manifest") - lines.begin());
    lines.erase(cloneAt);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"apps/a/_manifest", "apps/a/f/one",
                                               "clone/apps/a/_manifest"}));
    const JobSummary summary = window->Summary();
    EXPECT_FALSE(summary.problems);
    EXPECT_EQ(summary.status, "Done: 3 files extracted");
    EXPECT_EQ(ReadFile(out / "clone/apps/a/_manifest"), "2");
    const auto status = window->Status();
    EXPECT_EQ(status->filesWritten.load(), 3);
    EXPECT_EQ(status->backupSize.load(), static_cast<std::int64_t>(file_size(backupPath)));
}

// A missing output folder is offered for creation once, with its parents,
// and created once the backup has opened; No leaves everything as it was.
TEST_F(ExtractJobTest, AMissingOutputFolderIsCreatedWhenTheUserSaysYes) {
    const std::string backup = Backup({TarEntry::File("x", "x")});
    const auto deep = dir / "new" / "deeper";
    const std::string question =
        "ask The output folder does not exist\n" + deep.string() + "\n\nCreate it?";

    window->yesNo = {false};
    EXPECT_EQ(Click(backup, deep.string()), (std::vector<std::string>{"clear", question}));
    EXPECT_FALSE(std::filesystem::exists(dir / "new"));

    window = std::make_shared<FakeWindow>();
    window->yesNo = {true};
    const auto events = Click(backup, deep.string());
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[1], question);
    EXPECT_EQ(events[2], "started");
    EXPECT_EQ(events.back(), "ended extracted");
    EXPECT_EQ(ReadFile(deep / "x"), "x");

    // A folder that cannot be made: the box says why.
    WriteFile(dir / "plain", "p");
    window = std::make_shared<FakeWindow>();
    const std::string under = (dir / "plain" / "sub").string();
    EXPECT_EQ(
        Click(backup, under),
        (std::vector<std::string>{
            "clear", "ask The output folder does not exist\n" + under + "\n\nCreate it?", "started",
            "box The output folder cannot be created\n" + under + "\nNot a directory",
            "ended not opened"}));

    // A folder named on the command line is created without a question.
    window = std::make_shared<FakeWindow>();
    window->backupFile = backup;
    window->outputFolder = (dir / "named").string();
    OnExtract(window, false);
    WaitForJobs();
    EXPECT_EQ(window->Events().at(1), "started");
    EXPECT_EQ(ReadFile(dir / "named" / "x"), "x");
}

// The folder is made only once the backup has opened: a backup that cannot
// be opened, a password refused or the password box cancelled leave no
// folder behind.
TEST_F(ExtractJobTest, AMissingOutputFolderIsNotMadeForABackupThatDoesNotOpen) {
    BackupLayout encrypted;
    encrypted.encryption = Encryption{};
    encrypted.encryption->password = "secret";
    encrypted.encryption->rounds = 100;
    BackupLayout notBackup;
    notBackup.magicLine = "NOT A BACKUP";
    using Answers = std::deque<std::optional<std::string>>;
    const struct {
        const char* name;
        BackupLayout layout;
        Answers answers;
    } cases[] = {
        {"not a backup", notBackup, {}},
        {"three wrong passwords", encrypted, Answers{"a", "b", "c"}},
        {"cancelled", encrypted, Answers{std::nullopt}},
    };
    const auto missing = dir / "missing" / "deeper";
    for (const auto& c : cases) {
        window = std::make_shared<FakeWindow>();
        window->passwords = c.answers;
        const auto events = Click(Backup({TarEntry::File("a", "1")}, c.layout), missing.string());
        EXPECT_EQ(events.back(), "ended not opened") << c.name;
        EXPECT_FALSE(std::filesystem::exists(dir / "missing")) << c.name;
    }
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
        const std::string backup = Backup({TarEntry::File("a", "1")}, c.layout);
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
    const std::string backup = Backup({TarEntry::File("a", "1")}, notBackup);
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
// password was wrong; an empty answer asks again, saying so, without using
// up a try; the last wrong try and Cancel each end with a log line; no
// password is logged.
TEST_F(ExtractJobTest, EncryptedBackupsAskForThePassword) {
    const std::string first = "password The backup is encrypted!\n" + backupText + "\n\nPassword:";
    const std::string again = "password The password is wrong.\n" + backupText + "\n\nPassword:";
    const std::string empty =
        "password The password is empty: type the backup's password, or "
        "press Cancel.\n" +
        backupText + "\n\nPassword:";
    const std::string cancelled = "log No password was given: nothing was extracted.\r\n";
    const std::string refused = "log The password was wrong 3 times: nothing was extracted.\r\n";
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
         refused},
        {"cancel", "secret", Answers{std::nullopt}, {first}, cancelled},
        {"wrong, then cancel", "secret", Answers{"wrong", std::nullopt}, {first, again}, cancelled},
        {"empty, then cancel", "secret", Answers{""}, {first, empty}, cancelled},
        {"empty, then right", "secret", Answers{"", "secret"}, {first, empty}, kAccepted},
        {"wrong, empty, wrong, wrong: three tries",
         "secret",
         Answers{"wrong-1", "", "wrong-2", "wrong-3", "secret"},
         {first, again, empty, again},
         refused},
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
        if (c.ending == refused) {
            EXPECT_EQ(events[3 + asked.size()], "box The password is wrong.\n" + backupText);
        }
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

// Cancel while the key is derived from the password: a header that names
// 2^31-1 rounds (most of an hour) ends within half a second, as a stop with
// nothing written, and the folder the job was to make is not made. Until
// then the status tells the derivation's rounds.
TEST_F(ExtractJobTest, CancelStopsALongKeyDerivationAtOnce) {
    BackupLayout layout;
    layout.encryption = Encryption{};
    layout.encryption->roundsLine = "2147483647";
    window->backupFile = Backup({TarEntry::File("a", "1")}, layout);
    window->outputFolder = (dir / "new").string();
    window->passwords = {"secret"};
    OnExtract(window);
    // clear, the folder question, started, the password box.
    ASSERT_TRUE(window->WaitForEvents(4, std::chrono::seconds(30)));
    ASSERT_EQ(window->Events()[3].rfind("password ", 0), 0u) << window->Events()[3];
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::shared_ptr<JobStatus> status = window->Status();
    EXPECT_NE(status->derivingSince.load(), 0);
    EXPECT_EQ(status->rounds.load(), std::int64_t{2} * 2147483647);
    EXPECT_GT(status->roundsDone.load(), 0);

    const auto cancelled = std::chrono::steady_clock::now();
    status->stop.request_stop();
    WaitForJobs();
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::milliseconds(500));
    const std::vector<std::string> events = window->Events();
    EXPECT_EQ(events.back(), "ended stopped");
    EXPECT_EQ(ClosingLines(events),
              (std::vector<std::string>{"Stopped: 0 files extracted before the stop",
                                        "stopped before the end of " + backupText}));
    EXPECT_EQ(window->Summary().status, "Stopped: 0 files extracted before the stop");
    EXPECT_TRUE(window->Summary().problems);
    EXPECT_EQ(status->derivingSince.load(), 0) << "the derivation was told to have ended";
    EXPECT_FALSE(std::filesystem::exists(dir / "new"));
}

TEST_F(ExtractJobTest, ABackupWithoutFilesEndsWithCountZero) {
    const std::string backup = Backup({TarEntry::Folder("apps/"), TarEntry::Folder("apps/a/")});
    EXPECT_EQ(Click(backup, outText),
              (std::vector<std::string>{"clear", "started", kOpened, kStarting, CountLine(0),
                                        "ended extracted"}));
}

// A folder (not empty) stands where the file b goes: even root cannot
// write it there.
void BlockWithAFolder(const std::filesystem::path& out, const std::string& name) {
    std::filesystem::create_directories(out / name);
    WriteFile(out / name / "kept", "kept");
}

TEST_F(ExtractJobTest, AnEntryThatCannotBeWrittenIsNamedWithItsReasonAndNotCounted) {
    BlockWithAFolder(out, "b");
    const std::string backup = Backup(
        {TarEntry::File("a", "file"), TarEntry::File("b", "blocked"), TarEntry::File("c", "c")});
    const auto events = Click(backup, outText);
    EXPECT_EQ(EntryLines(events),
              (std::vector<std::string>{"a", "cannot write b: Is a directory", "c"}));
    EXPECT_EQ(ClosingLines(events),
              (std::vector<std::string>{"Done: 2 files extracted",
                                        "1 entry could not be written (2 written, 1 failed)"}));
    EXPECT_EQ(events.back(), "ended extracted");
    const JobSummary summary = window->Summary();
    EXPECT_TRUE(summary.problems);
    EXPECT_EQ(summary.status, "2 files written, 1 could not be written");
}

// The job's words, its own and the engine's, come from the window's catalog.
TEST_F(ExtractJobTest, TheLogSpeaksTheCatalogsLanguage) {
    const ChineseCatalog chinese;
    window->catalog = &chinese;
    BlockWithAFolder(out, "b");
    const std::string backup = Backup(
        {TarEntry::File("a", "file"), TarEntry::File("b", "blocked"), TarEntry::File("c", "c")});
    const auto events = Click(backup, outText);
    ASSERT_GE(events.size(), 5u);
    EXPECT_EQ(events[2], "log 打开备份文件成功\r\n");
    EXPECT_EQ(events[3], "log 开始解压文件...\r\n");
    const std::vector<std::string> lines = EntryLines(events);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "无法写入 b：是一个目录"), lines.end());
    EXPECT_EQ(ClosingLines(events),
              (std::vector<std::string>{"解压完成，共解压文件 2 个",
                                        "1 个条目无法写入（已写入 2 个，失败 1 个）"}));
    EXPECT_EQ(window->Summary().status, "已写入 2 个文件，1 个无法写入");
}

// A backup cut inside a file: the file is named as cut short, and after the
// count line a line says the run ended early and why.
TEST_F(ExtractJobTest, ACutBackupSaysWhatWasNotWrittenAfterTheCount) {
    const std::string whole = BuildBackup(
        BackupLayout(), BuildTar(TarFormat::Pax, {TarEntry::File("a", "1"),
                                                  TarEntry::File("big", RandomBytes(300000, 5))}));
    WriteFile(backupPath, whole.substr(0, whole.size() - 100000));
    const auto events = Click(backupText, outText);
    // "a" written, "big" cut short (in the order their outcomes come).
    std::vector<std::string> lines = EntryLines(events);
    std::sort(lines.begin(), lines.end());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "a");
    EXPECT_EQ(lines[1].rfind("cut short big: ", 0), 0u) << lines[1];
    const std::vector<std::string> closing = ClosingLines(events);
    ASSERT_EQ(closing.size(), 3u);
    EXPECT_EQ(closing[0], "Done: 1 file extracted");
    EXPECT_EQ(closing[1], "1 entry could not be written (1 written, 1 cut short)");
    EXPECT_NE(closing[2].find("is cut short"), std::string::npos) << closing[2];
    const JobSummary summary = window->Summary();
    EXPECT_TRUE(summary.problems);
    EXPECT_EQ(summary.status, "1 file written, 1 could not be written, the backup ended early");
}

// Progress while a long job runs, drawn from the status the window holds:
// the bytes the archive reader has consumed grow towards the file's size.
TEST_F(ExtractJobTest, TheStatusShowsProgressDuringTheJob) {
    window->backupFile = LongBackup(24);
    window->outputFolder = outText;
    OnExtract(window);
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
        OnExtract(window);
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
        const std::vector<std::string> closing = ClosingLines(events);
        ASSERT_FALSE(closing.empty());
        const std::int64_t written = status->filesWritten.load();
        const std::string stoppedLine = "Stopped: " + std::to_string(written) +
                                        (written == 1 ? " file" : " files") +
                                        " extracted before the stop";
        EXPECT_EQ(closing.front(), stoppedLine);
        EXPECT_NE(closing.back().find("stopped before the end"), std::string::npos)
            << closing.back();
        EXPECT_EQ(window->Summary().status, stoppedLine);
        EXPECT_TRUE(window->Summary().problems);
        const std::vector<std::string> lines = EntryLines(events);
        int whole = 0;
        for (int i = 0; i < 64; ++i) {
            const std::string name = "f/" + std::to_string(i);
            const bool logged = std::find(lines.begin(), lines.end(), name) != lines.end();
            const bool cut =
                std::find(lines.begin(), lines.end(),
                          "cut short " + name +
                              ": the extraction was stopped (the part written is removed)") !=
                lines.end();
            if (cut) {
                EXPECT_FALSE(std::filesystem::exists(out / name)) << i;
            }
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
    const std::string backup = Backup({TarEntry::File("x", "x")});
    const auto events = Click(backup, named.string());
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

// An entry that failed early in a long run is still in the pane at the
// end: the pane as the window shows it (emptied at each "clear") after a
// run of many files whose second entry cannot be written.
TEST_F(ExtractJobTest, AnEarlyFailureStaysInTheLogOfALongRun) {
    BlockWithAFolder(out, "b");
    std::vector<TarEntry> entries = {TarEntry::File("a", "file"), TarEntry::File("b", "no")};
    for (int i = 0; i < 3000; ++i) {
        entries.push_back(TarEntry::File("many/file-" + std::to_string(i), ""));
    }
    const auto events = Click(Backup(entries), outText);
    std::vector<std::string> pane;
    std::size_t clears = 0;
    for (const std::string& event : events) {
        if (event == "clear") {
            pane.clear();
            ++clears;
        } else if (event.rfind("log ", 0) == 0) {
            for (std::string& line : Lines(event)) {
                pane.push_back(std::move(line));
            }
        }
    }
    EXPECT_GT(clears, 2u) << "the pane was emptied on the way";
    EXPECT_LT(pane.size(), 1000u) << "the files written take a bounded share";
    EXPECT_NE(std::find(pane.begin(), pane.end(), "cannot write b: Is a directory"), pane.end());
    EXPECT_EQ(pane.back(), "1 entry could not be written (3001 written, 1 failed)");
}

FPath Path(const char* utf8) {
    return FPath::FromUtf8(std::string_view(utf8));
}

EntryOutcome Outcome(OutcomeKind kind, const char* path) {
    EntryOutcome outcome;
    outcome.kind = kind;
    outcome.name = path;
    outcome.path = Path(path);
    return outcome;
}

// What the job's log makes of each outcome, fed to it directly: a file's
// path once it is written (the line naming the new name when renamed), a
// kept line for each one not written, nothing for a folder not asked for,
// and nothing for an entry that failed because a folder on its path could
// not be made (that folder is counted, for one line at the end).
TEST(JobLog, LogsWhatWasWrittenAndKeepsWhatWasNot) {
    JobStatus status;
    JobLog log(status, EnglishCatalog());

    EntryOutcome renamed = Outcome(OutcomeKind::Renamed, "a_b (2).txt");
    renamed.wanted = Path("a_b.txt");
    EntryOutcome failed = Outcome(OutcomeKind::Failed, "ro/x");
    failed.systemError = EACCES;
    EntryOutcome folderSkipped = Outcome(OutcomeKind::Skipped, "d");
    folderSkipped.type = EntryType::Folder;
    folderSkipped.skip = SkipReason::Folder;
    EntryOutcome link = Outcome(OutcomeKind::Skipped, "l");
    link.type = EntryType::SymbolicLink;
    link.skip = SkipReason::NotRegular;
    const auto underUnmade = [](const char* path) {
        EntryOutcome outcome = Outcome(OutcomeKind::Failed, path);
        outcome.systemError = EROFS;
        outcome.folder = Path("locked");
        return outcome;
    };
    for (const EntryOutcome& outcome :
         {Outcome(OutcomeKind::Written, "one"), renamed, failed, folderSkipped, link,
          underUnmade("locked/a"), underUnmade("locked/b/c"),
          Outcome(OutcomeKind::Written, "two")}) {
        log.EntryEnded(outcome);
    }
    std::vector<std::pair<std::string, bool>> lines;
    std::vector<LogLine> taken;
    status.log.TakeAll(taken);
    for (const LogLine& line : taken) {
        lines.emplace_back(line.text, line.kept);
    }
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], (std::pair<std::string, bool>{"one", false}));
    EXPECT_EQ(lines[1], (std::pair<std::string, bool>{DescribeOutcome(renamed), false}));
    EXPECT_NE(lines[1].first.find("a_b (2).txt"), std::string::npos);
    EXPECT_EQ(lines[2],
              (std::pair<std::string, bool>{"cannot write ro/x: Permission denied", true}));
    EXPECT_TRUE(lines[3].second) << lines[3].first;
    EXPECT_NE(lines[3].first.find("l"), std::string::npos);
    EXPECT_EQ(lines[4], (std::pair<std::string, bool>{"two", false}));
}

// The end of a run: its closing lines (the folders that could not be made
// first, among the problems), and the status beside the bar, with its
// plurals.
TEST(EndOfRun, ClosingLinesAndStatus) {
    ExtractTotals clean;
    clean.written = 1;
    ExtractTotals many = clean;
    many.written = 12;
    ExtractTotals failed;
    failed.written = 5;
    failed.failed = 3;
    ExtractTotals unmade = failed;
    unmade.unmadeFolders = {UnmadeFolder{Path("locked"), EROFS, 3}};
    ExtractTotals damaged;
    damaged.written = 2;
    damaged.end = EndReason::ArchiveDamaged;
    damaged.endDetail = "truncated";
    ExtractTotals checksum;
    checksum.written = 3;
    checksum.end = EndReason::PayloadDamaged;
    checksum.fault = PayloadFault::ChecksumMismatch;
    checksum.afterArchive = true;
    ExtractTotals trailing = many;
    trailing.trailingBytes = 7;
    ExtractTotals unmarked = many;
    unmarked.end = EndReason::NoEndMarker;
    ExtractTotals after = many;
    after.afterEndMarker = 300;
    after.trailingBytes = 40;
    after.trailingStream = true;
    ExtractTotals stopped;
    stopped.written = 4;
    stopped.cutShort = 1;
    stopped.end = EndReason::Stopped;
    const std::string unmadeLine = DescribeUnmadeFolder(unmade.unmadeFolders[0]);
    const struct {
        const char* name;
        ExtractTotals totals;
        std::vector<std::string> lines;
        bool problems;
        std::string status;
        JobEnd end;
    } cases[] = {
        {"one file",
         clean,
         {"Done: 1 file extracted"},
         false,
         "Done: 1 file extracted",
         JobEnd::Extracted},
        {"many files",
         many,
         {"Done: 12 files extracted"},
         false,
         "Done: 12 files extracted",
         JobEnd::Extracted},
        {"failed",
         failed,
         {"Done: 5 files extracted", "3 entries could not be written (5 written, 3 failed)"},
         true,
         "5 files written, 3 could not be written",
         JobEnd::Extracted},
        {"a folder not made",
         unmade,
         {unmadeLine, "Done: 5 files extracted",
          "3 entries could not be written (5 written, 3 failed)"},
         true,
         "5 files written, 3 could not be written",
         JobEnd::Extracted},
        {"ended early",
         damaged,
         {"Done: 2 files extracted", DescribeEnd(damaged, "b.ab")},
         true,
         "2 files written, the backup ended early",
         JobEnd::Extracted},
        // Every entry was read, but the checksum says bytes may be wrong.
        {"damaged after the archive",
         checksum,
         {"Done: 3 files extracted", DescribeEnd(checksum, "b.ab")},
         true,
         "3 files written, the backup is damaged",
         JobEnd::Extracted},
        // Bytes after the compressed data are a note, no problem.
        {"bytes after the data",
         trailing,
         {"Done: 12 files extracted", DescribeTrailing(trailing, "b.ab")},
         false,
         "Done: 12 files extracted",
         JobEnd::Extracted},
        // The entries that came are whole; those after them may be missing.
        {"no end marker",
         unmarked,
         {"Done: 12 files extracted",
          "the archive in b.ab ends without its end marker: the backup may be cut short"},
         true,
         "12 files written, the backup ended early",
         JobEnd::Extracted},
        // Data after the archive's end and a second stream: notes, no problem.
        {"data after the archive",
         after,
         {"Done: 12 files extracted",
          "b.ab holds 300 bytes of data after the end marker of its archive; they were left alone",
          "b.ab holds 40 bytes after the end of its compressed data, which begin a second "
          "compressed stream; they were left alone"},
         false,
         "Done: 12 files extracted",
         JobEnd::Extracted},
        {"stopped",
         stopped,
         {"Stopped: 4 files extracted before the stop",
          "1 entry could not be written (4 written, 1 cut short)",
          "stopped before the end of b.ab"},
         true,
         "Stopped: 4 files extracted before the stop",
         JobEnd::Stopped},
    };
    for (const auto& c : cases) {
        const RunEnding ending = EndOfRun(c.totals, "b.ab", EnglishCatalog());
        EXPECT_EQ(ending.lines, c.lines) << c.name;
        EXPECT_EQ(ending.summary.problems, c.problems) << c.name;
        EXPECT_EQ(ending.summary.status, c.status) << c.name;
        EXPECT_EQ(ending.summary.end, c.end) << c.name;
    }
    EXPECT_NE(unmadeLine.find("locked"), std::string::npos);
}

// The rate and the time left beside the bar: nothing in the first second,
// the rate then, the time left only after a few seconds; no time left
// without a total.
// The derivation of the key beside the bar: nothing in its first second,
// then how much of it is done; nothing once it has ended.
TEST(DerivationText, TellsADerivationAfterASecond) {
    using namespace std::chrono_literals;
    const std::chrono::steady_clock::time_point began{std::chrono::hours(5)};
    JobStatus status;
    EXPECT_EQ(DerivationText(status, began + 5s, EnglishCatalog()), "");
    status.derivingSince.store(began.time_since_epoch().count());
    status.rounds.store(4000);
    status.roundsDone.store(1000);
    EXPECT_EQ(DerivationText(status, began + 900ms, EnglishCatalog()), "");
    EXPECT_EQ(DerivationText(status, began + 1500ms, EnglishCatalog()),
              "Deriving the key from the password... 25%");
    status.derivingSince.store(0);
    EXPECT_EQ(DerivationText(status, began + 1500ms, EnglishCatalog()), "");
}

TEST(RateText, FollowsTheCommandsRule) {
    using namespace std::chrono_literals;
    const RateMeter::Clock::time_point start{};
    RateMeter meter(100 << 20, start);
    EXPECT_EQ(RateText(meter.Sample(0, start), EnglishCatalog()), "");
    EXPECT_EQ(RateText(meter.Sample(1 << 20, start + 500ms), EnglishCatalog()), "");
    EXPECT_EQ(RateText(meter.Sample(2 << 20, start + 2s), EnglishCatalog()), "1.0 MiB/s");
    EXPECT_EQ(RateText(meter.Sample(10 << 20, start + 10s), EnglishCatalog()),
              "1.0 MiB/s, 1:30 left");
    RateMeter unknown(std::nullopt, start);
    unknown.Sample(0, start);
    EXPECT_EQ(RateText(unknown.Sample(20 << 20, start + 10s), EnglishCatalog()), "2.0 MiB/s");
}

}  // namespace
