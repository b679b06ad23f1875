#pragma once

// The extract command and its job.
//
//   OnExtract   on the user-interface thread: empties the log, validates the
//               two fields, disables the extract button and starts one job
//   ExtractJob  on the job's own thread: opens the backup, unpacks it with
//               one line per entry (and one per entry not written, with the
//               reason) through the log queue and pump, and ends with the
//               count line, a line on what could not be written if anything,
//               and the button enabled again; it stops when the jobs are
//               asked to (StopRunningJobs)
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
#include "app/RunningJobs.h"
#include "app/WideText.h"
#include "engine/archive/ABExtractor.h"
#include "engine/archive/OutcomeText.h"
#include "engine/archive/OutputFolder.h"
#include "platform/FileChecks.h"
#include "platform/TextConvert.h"

namespace extract_job_detail {

template <typename Text>
std::string Utf8(const Text& text) {
    return Utf16ToUtf8(WideText<Text>::View(text));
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
// entry that was not written as named.
template <typename Text>
class JobLog : public ExtractSink {
public:
    explicit JobLog(LogQueue<Text>& queue) : queue(queue) {}

    void EntryStarted(const FPath& path, std::int64_t) override {
        // A line that cannot be stored is only missing from the log.
        queue.Enqueue(WideText<Text>::From(path.Text()));
    }
    void EntryEnded(const EntryOutcome& outcome) override {
        if (const std::string line = DescribeOutcome(outcome); !line.empty()) {
            queue.Enqueue(WideText<Text>::From(Utf8ToUtf16(line)));
        }
    }

private:
    LogQueue<Text>& queue;
};

// After the count line: how many entries could not be written, and why the
// run ended early; empty for a run that wrote everything.
inline std::string ClosingLine(const ExtractTotals& totals, const std::string& backup) {
    std::string line;
    if (totals.NotWritten() > 0) {
        line = std::to_string(totals.NotWritten()) + " entries could not be written (" +
               DescribeTotals(totals) + ")";
    }
    if (const std::string end = DescribeEnd(totals, backup); !end.empty()) {
        line += (line.empty() ? "" : "; ") + end;
    }
    return line.empty() ? line : line + "\r\n";
}

// The job proper; false when the backup could not be opened.
template <typename Text>
bool RunJob(const Text& file, const Text& folder, JobWindow<Text>& window, std::stop_token stop) {
    using T = WideText<Text>;
    const std::string backupPath = Utf8(file);
    std::optional<ABExtractor> backup;
    try {
        backup.emplace(ABExtractor::Open(backupPath, PasswordProvider()));
    } catch (const EngineError&) {
        return false;
    }
    FolderAlias alias;
    const std::optional<FPath> outDir = OutputFolderPath(Utf8(folder), alias);
    if (!outDir) {
        return false;
    }

    window.AppendLog(T::From(messages::kOpened));
    window.AppendLog(T::From(messages::kStarting));
    ExtractTotals totals;
    {
        LogQueue<Text> queue;
        PumpThread<Text> pump(queue, window);
        JobLog<Text> log(queue);
        try {
            totals = backup->Extract(*outDir, ExtractOptions(), log, std::move(stop));
        } catch (const EngineError&) {
            return false;  // no archive in the payload: as a backup that cannot be opened
        }
        pump.Finish();
    }
    const std::string number = std::to_string(totals.written);
    window.AppendLog(T::From(std::u16string(messages::kFinishedBefore) +
                             std::u16string(number.begin(), number.end()) +
                             messages::kFinishedAfter));
    if (const std::string closing = ClosingLine(totals, backupPath); !closing.empty()) {
        window.AppendLog(T::From(Utf8ToUtf16(closing)));
    }
    window.SetExtractEnabled(true);
    return true;
}

}  // namespace extract_job_detail

// The body of a job thread. The extract button is disabled when it starts and
// enabled again when it ends, whatever happens in between.
template <typename Text>
void ExtractJob(Text file, Text folder, std::shared_ptr<JobWindow<Text>> window,
                std::shared_ptr<RunningJob> job /*counted until the job returns*/) {
    bool done = false;
    try {
        done = extract_job_detail::RunJob(file, folder, *window, job->Token());
    } catch (...) {
        // Anything escaping the engine or a thread that cannot start ends
        // like a backup that cannot be opened.
    }
    if (!done) {
        try {
            window->ShowWarning(WideText<Text>::From(messages::kOpenFailed));
            window->SetExtractEnabled(true);
        } catch (...) {
        }
    }
}

// The extract button's handler, on the user-interface thread. Validates the
// two fields with their messages; when they pass, disables the button (so a
// second click cannot start a second job) and starts the job.
template <typename Text>
void OnExtract(const std::shared_ptr<JobWindow<Text>>& window) {
    using T = WideText<Text>;
    using extract_job_detail::Utf8;
    window->ClearLog();
    Text file = window->FieldText(JobField::BackupFile);
    if (T::View(file).empty()) {
        window->ShowWarning(T::From(messages::kChooseBackup));
        return;
    }
    Text folder = window->FieldText(JobField::OutputFolder);
    if (T::View(folder).empty()) {
        window->ShowWarning(T::From(messages::kChooseFolder));
        return;
    }
    if (!PathExists(Utf8(file))) {
        window->ShowWarning(T::From(messages::kBackupMissing));
        return;
    }
    if (!IsFolder(Utf8(folder))) {
        window->ShowWarning(T::From(messages::kFolderMissing));
        return;
    }

    window->SetExtractEnabled(false);
    try {
        std::thread(ExtractJob<Text>, std::move(file), std::move(folder), window,
                    std::make_shared<RunningJob>())
            .detach();
    } catch (const std::system_error&) {
        window->ShowWarning(T::From(messages::kOpenFailed));
        window->SetExtractEnabled(true);
    }
}
