#pragma once

// The extract command and its job.
//
//   OnExtract   on the user-interface thread: empties the log, validates the
//               two fields (offering to create a missing output folder),
//               tells the window that a job starts and starts it
//   ExtractJob  on the job's own thread: opens the backup (asking for its
//               password when it is encrypted), unpacks it with one line per
//               entry (and one per entry not written, with the reason)
//               through the log queue and pump, stores its progress for the
//               window to draw, and ends with the count line, a line on what
//               could not be written if anything, and JobEnded; it stops
//               when its window or the application asks it to
//
// Both work against JobWindow only, so they build and run without a window.

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>

#include "app/JobWindow.h"
#include "app/LogPump.h"
#include "app/LogQueue.h"
#include "app/Messages.h"
#include "app/OpenFailureText.h"
#include "app/RunningJobs.h"
#include "app/WideText.h"
#include "engine/archive/ABExtractor.h"
#include "engine/archive/OutcomeText.h"
#include "engine/archive/OutputFolder.h"
#include "engine/stream/PasswordTries.h"
#include "platform/FileChecks.h"
#include "platform/Folders.h"
#include "platform/TextConvert.h"

namespace extract_job_detail {

// How many times the password box is shown before the job gives up.
inline constexpr int kPasswordTries = 3;

template <typename Text>
std::string Utf8(const Text& text) {
    return Utf16ToUtf8(WideText<Text>::View(text));
}

template <typename Text>
Text FromUtf8(const std::string& text) {
    return WideText<Text>::From(Utf8ToUtf16(text));
}

// One of the texts of Messages.h in the user's language.
inline std::string Say(const TextCatalog& words, const char* english) {
    return words.Translate(messages::kContext, english);
}

// The pump thread of one job: started on construction, told that the job is
// done and joined on Finish or destruction, whichever comes first.
template <typename Text>
class PumpThread {
public:
    PumpThread(LogQueue<Text>& queue, JobWindow<Text>& window)
        : thread(LogPump<Text>, std::cref(done), std::ref(queue), std::ref(window)) {}
    ~PumpThread() { Finish(); }
    PumpThread(const PumpThread&) = delete;
    PumpThread& operator=(const PumpThread&) = delete;

    // Every line queued before this call is shown when it returns.
    void Finish() {
        done.store(true, std::memory_order_release);
        if (thread.joinable()) {
            thread.join();
        }
    }

private:
    std::atomic<bool> done{false};
    std::thread thread;
};

// The log of one job: each entry's path as it begins, and a line for each
// entry that was not written as named; the progress figures go into the
// job's status for the window to read.
template <typename Text>
class JobLog : public ExtractSink {
public:
    JobLog(LogQueue<Text>& queue, JobStatus& status, const TextCatalog& words)
        : queue(queue), status(status), words(words) {}

    void EntryStarted(const FPath& path, std::int64_t) override {
        // A line that cannot be stored is only missing from the log.
        queue.Enqueue(WideText<Text>::From(path.Text()));
    }
    void EntryEnded(const EntryOutcome& outcome) override {
        if (const std::string line = DescribeOutcome(outcome, words); !line.empty()) {
            queue.Enqueue(FromUtf8<Text>(line));
        }
    }
    void CloneFound(const FPath& manifest) override {
        queue.Enqueue(FromUtf8<Text>(FillIn(Say(words, messages::kCloneFound), {manifest.Utf8()})));
    }
    void Progress(std::int64_t backupBytes, const ExtractTotals& sofar) override {
        status.backupBytes.store(backupBytes, std::memory_order_relaxed);
        status.filesWritten.store(sofar.written, std::memory_order_relaxed);
    }

private:
    LogQueue<Text>& queue;
    JobStatus& status;
    const TextCatalog& words;
};

// After the count line: how many entries could not be written, and why the
// run ended early; empty for a run that wrote everything.
inline std::string ClosingLine(const ExtractTotals& totals, const std::string& backup,
                               const TextCatalog& words) {
    std::string line;
    if (totals.NotWritten() > 0) {
        line = FillIn(Say(words, messages::kNotWritten),
                      {std::to_string(totals.NotWritten()), DescribeTotals(totals, words)});
    }
    if (const std::string end = DescribeEnd(totals, backup, words); !end.empty()) {
        line += (line.empty() ? "" : "; ") + end;
    }
    return line.empty() ? line : line + "\r\n";
}

// What the user did in the password box, for the message after it.
struct PasswordAnswers {
    bool cancelled = false;
    bool lastEmpty = false;
};

// The provider behind the password box: each attempt shows the box, the
// first saying that the backup is encrypted, later ones that the last
// password was wrong.
template <typename Text>
PasswordProvider PasswordBox(JobWindow<Text>& window, const std::string& backup,
                             PasswordAnswers& answers) {
    const TextCatalog& words = window.Words();
    return ProviderFrom(
        [&window, &words, &answers, backup](int attempt) -> std::optional<std::string> {
            const Text prompt = FromUtf8<Text>(
                Say(words, attempt == 0 ? messages::kEncrypted : messages::kWrongPassword) + "\n" +
                backup + "\n\n" + Say(words, messages::kPasswordPrompt));
            // One named result, so that it is not moved from (a short string
            // moved from keeps its bytes); the provider wipes it.
            std::optional<std::string> answer;
            std::string password;
            if (window.AskPassword(prompt, password)) {
                answers.lastEmpty = password.empty();
                answer.emplace(password);
            } else {
                answers.cancelled = true;
            }
            WipeText(password);
            return answer;
        },
        kPasswordTries);
}

// The job proper.
template <typename Text>
JobEnd RunJob(const Text& file, const Text& folder, JobWindow<Text>& window, JobStatus& status) {
    const TextCatalog& words = window.Words();
    const auto line = [&](const std::string& text) {
        window.AppendLog(FromUtf8<Text>(text + "\r\n"));
    };
    const std::string backupPath = Utf8(file);
    status.backupSize.store(FileSize(backupPath), std::memory_order_relaxed);

    PasswordAnswers answers;
    std::optional<ABExtractor> backup;
    try {
        backup.emplace(ABExtractor::Open(backupPath, PasswordBox(window, backupPath, answers)));
    } catch (const EngineError& error) {
        if (answers.cancelled) {
            line(Say(words, messages::kPasswordCancelled));
        } else {
            window.ShowWarning(
                FromUtf8<Text>(OpenFailureText(error, backupPath, answers.lastEmpty, words)));
        }
        return JobEnd::NotOpened;
    }
    const std::string folderPath = Utf8(folder);
    FolderAlias alias;
    const std::optional<FPath> outDir = OutputFolderPath(folderPath, alias);
    if (!outDir) {
        window.ShowWarning(
            FromUtf8<Text>(Say(words, messages::kCannotUseFolder) + "\n" + folderPath));
        return JobEnd::NotOpened;
    }

    if (backup->Header().encrypted) {
        line(Say(words, messages::kPasswordAccepted));
    }
    line(Say(words, messages::kOpened));
    line(Say(words, messages::kStarting));
    ExtractTotals totals;
    {
        LogQueue<Text> queue;
        PumpThread<Text> pump(queue, window);
        JobLog<Text> log(queue, status, words);
        try {
            totals = backup->Extract(*outDir, ExtractOptions(), log, status.stop.get_token());
        } catch (const EngineError& error) {
            pump.Finish();
            window.ShowWarning(FromUtf8<Text>(OpenFailureText(error, backupPath, false, words)));
            return JobEnd::NotOpened;
        }
        pump.Finish();
    }
    status.filesWritten.store(totals.written, std::memory_order_relaxed);
    const bool stopped = totals.end == EndReason::Stopped;
    line(FillIn(Say(words, stopped ? messages::kStopped : messages::kFinished),
                {std::to_string(totals.written)}));
    if (const std::string closing = ClosingLine(totals, backupPath, words); !closing.empty()) {
        window.AppendLog(FromUtf8<Text>(closing));
    }
    return stopped ? JobEnd::Stopped : JobEnd::Extracted;
}

}  // namespace extract_job_detail

// The body of a job thread. The window is told that the job has ended
// whatever happens in between.
template <typename Text>
void ExtractJob(const Text& file, const Text& folder,
                const std::shared_ptr<JobWindow<Text>>& window,
                const std::shared_ptr<JobStatus>& status) {
    using namespace extract_job_detail;
    JobEnd end = JobEnd::NotOpened;
    try {
        end = RunJob(file, folder, *window, *status);
    } catch (...) {
        // Anything escaping the engine or a thread that cannot start ends
        // like a backup that cannot be opened.
        try {
            window->ShowWarning(
                FromUtf8<Text>(Say(window->Words(), messages::kOpenFailed) + "\n" + Utf8(file)));
        } catch (...) {
        }
    }
    try {
        window->JobEnded(end);
    } catch (...) {
    }
}

// The extract button's handler, on the user-interface thread. Validates the
// two fields with their messages, each naming the path it is about; offers
// to create a missing output folder with its parents; when all is well,
// tells the window that a job starts (so that a second click cannot start a
// second one) and starts it.
template <typename Text>
void OnExtract(const std::shared_ptr<JobWindow<Text>>& window) {
    using namespace extract_job_detail;
    const TextCatalog& words = window->Words();
    const auto warn = [&](const char* english, const std::string& path) {
        window->ShowWarning(
            FromUtf8<Text>(Say(words, english) + (path.empty() ? "" : "\n") + path));
    };
    window->ClearLog();
    Text file = window->FieldText(JobField::BackupFile);
    if (WideText<Text>::View(file).empty()) {
        warn(messages::kChooseBackup, "");
        return;
    }
    Text folder = window->FieldText(JobField::OutputFolder);
    if (WideText<Text>::View(folder).empty()) {
        warn(messages::kChooseFolder, "");
        return;
    }
    const std::string filePath = Utf8(file);
    const std::string folderPath = Utf8(folder);
    if (!PathExists(filePath)) {
        warn(messages::kBackupMissing, filePath);
        return;
    }
    if (IsFolder(filePath)) {
        warn(messages::kBackupIsFolder, filePath);
        return;
    }
    if (!IsFolder(folderPath)) {
        if (PathExists(folderPath)) {
            warn(messages::kFolderIsFile, folderPath);
            return;
        }
        if (!window->AskYesNo(FromUtf8<Text>(Say(words, messages::kFolderMissing) + "\n" +
                                             folderPath + "\n\n" +
                                             Say(words, messages::kCreateFolder)))) {
            return;
        }
        if (const std::error_code error = CreateFolders(folderPath); error) {
            window->ShowWarning(FromUtf8<Text>(Say(words, messages::kCannotCreateFolder) + "\n" +
                                               folderPath + "\n" +
                                               DescribeSystemError(error.value(), words)));
            return;
        }
    }

    auto status = std::make_shared<JobStatus>();
    window->JobStarted(status);
    try {
        StartJob(status->stop, [file = std::move(file), folder = std::move(folder), window,
                                status] { ExtractJob<Text>(file, folder, window, status); });
    } catch (const std::exception&) {
        warn(messages::kOpenFailed, filePath);
        window->JobEnded(JobEnd::NotOpened);
    }
}
