#pragma once

// The extract command and its job.
//
//   OnExtract   on the user-interface thread: empties the log, validates the
//               two fields (asking whether to create a missing output
//               folder), tells the window that a job starts and starts it
//   ExtractJob  on the job's own thread: opens the backup (asking for its
//               password when it is encrypted), creates the output folder if
//               it was missing, unpacks the backup with one line per file
//               written and one per entry not written, with the reason,
//               through the log queue and pump (those lines are never
//               trimmed from the pane), stores its progress for the window
//               to draw, and ends with the folders that could not be made,
//               the count line, what could not be written and why the run
//               ended early, and JobEnded with the summary for the status;
//               it stops when its window or the application asks it to
//
// Both work against JobWindow only, so they build and run without a window.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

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
inline std::string Say(const TextCatalog& words, const messages::Counted& text,
                       std::int64_t count) {
    return words.TranslatePlural(messages::kContext, text.one, text.many, count);
}

// The pump thread of one job: started on construction, told that the job is
// done and joined on Finish or destruction, whichever comes first.
template <typename Text>
class PumpThread {
public:
    PumpThread(LogQueue<LogLine<Text>>& queue, JobWindow<Text>& window)
        : thread([this, &queue, &window] { LogPump<Text>(done, queue, window); }) {}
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

// The log of one job: each file's path once it is written (or the line
// saying under which name, or what the archive warned of), and a kept line for each entry that was not
// written, with the reason; an entry not written because a folder on its
// path could not be made is told once for that folder, at the end. The
// progress figures go into the job's status for the window to read.
template <typename Text>
class JobLog : public ExtractSink {
public:
    JobLog(LogQueue<LogLine<Text>>& queue, JobStatus& status, const TextCatalog& words)
        : queue(queue), status(status), words(words) {}

    void EntryEnded(const EntryOutcome& outcome) override {
        // A line that cannot be stored is only missing from the log.
        if (outcome.kind == OutcomeKind::Written && outcome.detail.empty()) {
            queue.Enqueue(LogLine<Text>{WideText<Text>::From(outcome.path.Text()), false});
            return;
        }
        if (!outcome.IsWritten() && !outcome.folder.empty()) {
            return;  // told once for its folder at the end, from the totals
        }
        if (const std::string line = DescribeOutcome(outcome, words); !line.empty()) {
            queue.Enqueue(LogLine<Text>{FromUtf8<Text>(line), !outcome.IsWritten()});
        }
    }
    void CloneFound(const FPath& manifest) override {
        queue.Enqueue(LogLine<Text>{
            FromUtf8<Text>(FillIn(Say(words, messages::kCloneFound), {manifest.Utf8()})), false});
    }
    void Progress(std::int64_t backupBytes, const ExtractTotals& sofar) override {
        status.backupBytes.store(backupBytes, std::memory_order_relaxed);
        status.filesWritten.store(sofar.written, std::memory_order_relaxed);
    }

private:
    LogQueue<LogLine<Text>>& queue;
    JobStatus& status;
    const TextCatalog& words;
};

// The key's derivations as the job's status holds them, for the window to
// tell the one that takes long.
class JobDerivation : public DerivationSink {
public:
    explicit JobDerivation(JobStatus& status) : status(status) {}

    void DerivationBegan(std::int64_t rounds) override {
        status.rounds.store(rounds, std::memory_order_relaxed);
        status.roundsDone.store(0, std::memory_order_relaxed);
        const std::int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
        status.derivingSince.store(now != 0 ? now : 1, std::memory_order_relaxed);
    }
    void RoundsDone(std::int64_t done, std::int64_t) override {
        status.roundsDone.store(done, std::memory_order_relaxed);
    }
    void DerivationEnded() override { status.derivingSince.store(0, std::memory_order_relaxed); }

private:
    JobStatus& status;
};

// The end of a run: the lines that close its log and the summary for the
// status beside the bar.
struct RunEnding {
    std::vector<std::string> lines;
    JobSummary summary;
};

// The closing lines: one per folder that could not be made, the count line,
// how many entries could not be written, and why the run ended early. The
// status: the count alone for a run that wrote everything; otherwise how
// many were written and how many could not be, or that the backup ended
// early.
inline RunEnding EndOfRun(const ExtractTotals& totals, const std::string& backup,
                          const TextCatalog& words) {
    RunEnding ending;
    for (const UnmadeFolder& folder : totals.unmadeFolders) {
        ending.lines.push_back(DescribeUnmadeFolder(folder, words));
    }
    const bool stopped = totals.end == EndReason::Stopped;
    const std::string count =
        Say(words, stopped ? messages::kStopped : messages::kFinished, totals.written);
    ending.lines.push_back(count);
    if (totals.NotWritten() > 0) {
        ending.lines.push_back(FillIn(Say(words, messages::kNotWritten, totals.NotWritten()),
                                      {DescribeTotals(totals, words)}));
    }
    if (const std::string end = DescribeEnd(totals, backup, words); !end.empty()) {
        ending.lines.push_back(end);
    }
    for (const std::string& note :
         {DescribeAfterEndMarker(totals, backup, words), DescribeTrailing(totals, backup, words)}) {
        if (!note.empty()) {
            ending.lines.push_back(note);
        }
    }

    ending.summary.end = stopped ? JobEnd::Stopped : JobEnd::Extracted;
    ending.summary.problems = !totals.Whole();
    if (!ending.summary.problems || stopped) {
        ending.summary.status = count;
        return ending;
    }
    std::string status = Say(words, messages::kStatusWritten, totals.written);
    const auto add = [&](const std::string& part) {
        status = FillIn(Say(words, messages::kStatusJoin), {status, part});
    };
    if (totals.NotWritten() > 0) {
        add(Say(words, messages::kStatusNotWritten, totals.NotWritten()));
    }
    // Damage found once every entry was read, or by the checksum at the
    // stream's end, leaves the files in place: the backup is damaged, but
    // it did not end early.
    const bool damagedWhole =
        totals.end == EndReason::PayloadDamaged &&
        (totals.afterArchive || totals.fault == PayloadFault::ChecksumMismatch);
    if (damagedWhole) {
        add(Say(words, messages::kStatusDamaged));
    } else if (totals.end != EndReason::Complete) {
        add(Say(words, messages::kStatusEndedEarly));
    }
    ending.summary.status = status;
    return ending;
}

// Appends the closing lines of a run to its log; its summary.
template <typename Text>
JobSummary CloseLog(JobWindow<Text>& window, const RunEnding& ending) {
    std::string closing;
    for (const std::string& text : ending.lines) {
        closing += text + "\r\n";
    }
    window.AppendLog(FromUtf8<Text>(closing));
    return ending.summary;
}

// What the user did in the password box, for the message after it.
struct PasswordAnswers {
    bool cancelled = false;
    bool lastEmpty = false;
};

// The provider behind the password box: each attempt shows the box, the
// first saying that the backup is encrypted, later ones that the last
// password was wrong. An empty answer is no attempt: the box comes again,
// saying that it was empty, without using up one of the tries (the engine
// would refuse it, and a box that goes on Enter without a word would leave
// the user guessing).
template <typename Text>
PasswordProvider PasswordBox(JobWindow<Text>& window, const std::string& backup,
                             PasswordAnswers& answers) {
    const TextCatalog& words = window.Words();
    return ProviderFrom(
        [&window, &words, &answers, backup](int attempt) -> std::optional<std::string> {
            const char* headline = attempt == 0 ? messages::kEncrypted : messages::kWrongPassword;
            // One named result, so that it is not moved from (a short string
            // moved from keeps its bytes); the provider wipes it.
            std::optional<std::string> answer;
            for (;;) {
                const Text prompt = FromUtf8<Text>(Say(words, headline) + "\n" + backup + "\n\n" +
                                                   Say(words, messages::kPasswordPrompt));
                std::string password;
                if (!window.AskPassword(prompt, password)) {
                    answers.cancelled = true;
                    break;
                }
                answers.lastEmpty = password.empty();
                if (!password.empty()) {
                    answer.emplace(password);
                    WipeText(password);
                    break;
                }
                headline = messages::kEmptyAnswer;
            }
            return answer;
        },
        kPasswordTries);
}

// The job proper. `createFolder`: the output folder was missing and is
// to be created, once the backup has opened (a backup that cannot be
// opened, or a password refused, leaves nothing behind).
template <typename Text>
JobSummary RunJob(const Text& file, const Text& folder, bool createFolder, JobWindow<Text>& window,
                  JobStatus& status) {
    const TextCatalog& words = window.Words();
    const auto line = [&](const std::string& text) {
        window.AppendLog(FromUtf8<Text>(text + "\r\n"));
    };
    const JobSummary notOpened;
    const std::string backupPath = Utf8(file);
    status.backupSize.store(FileSize(backupPath), std::memory_order_relaxed);

    PasswordAnswers answers;
    std::optional<ABExtractor> backup;
    try {
        // Cancel reaches the key's derivation, which a header may make last
        // an hour.
        JobDerivation derivation(status);
        backup.emplace(ABExtractor::Open(backupPath, PasswordBox(window, backupPath, answers), {},
                                         DerivationWatch{status.stop.get_token(), &derivation}));
    } catch (const EngineError& error) {
        if (error.Code() == EngineErrc::Stopped) {
            // Ends as a stop during the extraction does, with nothing written.
            ExtractTotals stopped;
            stopped.end = EndReason::Stopped;
            return CloseLog(window, EndOfRun(stopped, backupPath, words));
        }
        if (answers.cancelled) {
            line(Say(words, messages::kPasswordCancelled));
        } else {
            if (error.Code() == EngineErrc::WrongPassword) {
                line(Say(words, messages::kPasswordRefused, kPasswordTries));
            }
            window.ShowWarning(
                FromUtf8<Text>(OpenFailureText(error, backupPath, answers.lastEmpty, words)));
        }
        return notOpened;
    }
    const std::string folderPath = Utf8(folder);
    if (createFolder && !IsFolder(folderPath)) {
        if (const std::error_code error = CreateFolders(folderPath); error) {
            window.ShowWarning(FromUtf8<Text>(Say(words, messages::kCannotCreateFolder) + "\n" +
                                              folderPath + "\n" +
                                              DescribeSystemError(error.value(), words)));
            return notOpened;
        }
    }
    FolderAlias alias;
    const std::optional<FPath> outDir = OutputFolderPath(folderPath, alias);
    if (!outDir) {
        window.ShowWarning(
            FromUtf8<Text>(Say(words, messages::kCannotUseFolder) + "\n" + folderPath));
        return notOpened;
    }

    if (backup->Header().Encrypted()) {
        line(Say(words, messages::kPasswordAccepted));
    }
    line(Say(words, messages::kOpened));
    line(Say(words, messages::kStarting));
    ExtractTotals totals;
    {
        LogQueue<LogLine<Text>> queue;
        PumpThread<Text> pump(queue, window);
        JobLog<Text> log(queue, status, words);
        try {
            totals = backup->Extract(*outDir, ExtractOptions(), log, status.stop.get_token());
        } catch (const EngineError& error) {
            pump.Finish();
            window.ShowWarning(FromUtf8<Text>(OpenFailureText(error, backupPath, false, words)));
            return notOpened;
        }
        pump.Finish();
    }
    status.filesWritten.store(totals.written, std::memory_order_relaxed);
    return CloseLog(window, EndOfRun(totals, backupPath, words));
}

}  // namespace extract_job_detail

// The body of a job thread. The window is told that the job has ended
// whatever happens in between.
template <typename Text>
void ExtractJob(const Text& file, const Text& folder, bool createFolder,
                const std::shared_ptr<JobWindow<Text>>& window,
                const std::shared_ptr<JobStatus>& status) {
    using namespace extract_job_detail;
    JobSummary summary;
    try {
        summary = RunJob(file, folder, createFolder, *window, *status);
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
        window->JobEnded(summary);
    } catch (...) {
    }
}

// The extract button's handler, on the user-interface thread. Validates the
// two fields with their messages, each naming the path it is about; asks
// whether to create a missing output folder (with its parents; without
// asking when `askToCreate` is false, as for a folder named on the command
// line), which the job creates once the backup has opened; when all is
// well, tells the window that a job starts (so that a second click cannot
// start a second one) and starts it.
template <typename Text>
void OnExtract(const std::shared_ptr<JobWindow<Text>>& window, bool askToCreate = true) {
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
    bool createFolder = false;
    if (!IsFolder(folderPath)) {
        if (PathExists(folderPath)) {
            warn(messages::kFolderIsFile, folderPath);
            return;
        }
        if (askToCreate && !window->AskYesNo(FromUtf8<Text>(Say(words, messages::kFolderMissing) +
                                                            "\n" + folderPath + "\n\n" +
                                                            Say(words, messages::kCreateFolder)))) {
            return;
        }
        createFolder = true;
    }

    auto status = std::make_shared<JobStatus>();
    window->JobStarted(status);
    try {
        StartJob(status->stop,
                 [file = std::move(file), folder = std::move(folder), createFolder, window,
                  status] { ExtractJob<Text>(file, folder, createFolder, window, status); });
    } catch (const std::exception&) {
        warn(messages::kOpenFailed, filePath);
        window->JobEnded(JobSummary());
    }
}
