#pragma once

// The extract command and its job.
//
//   OnExtract   on the user-interface thread: empties the log, validates the
//               two fields, disables the extract button and starts one job
//   ExtractJob  on the job's own thread: opens the backup, unpacks it with
//               one line per entry through the log queue and pump, and ends
//               with the count line and the button enabled again
//
// Both work against JobWindow only, so they build and run without a window.

#include <cstdint>
#include <memory>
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

// The job proper; false when the backup could not be opened.
template <typename Text>
bool RunJob(const Text& file, const Text& folder, JobWindow<Text>& window) {
    using T = WideText<Text>;
    ABExtractor extractor;
    extractor.input.open(Utf8(file), std::ios::binary);
    if (!extractor.input.is_open() || !extractor.OpenBackup()) {
        return false;
    }
    FolderAlias alias;
    const std::optional<FPath> outDir = OutputFolderPath(Utf8(folder), alias);
    if (!outDir) {
        return false;
    }

    window.AppendLog(T::From(messages::kOpened));
    window.AppendLog(T::From(messages::kStarting));
    std::int64_t count = 0;
    {
        LogQueue<Text> queue;
        PumpThread<Text> pump(queue, window);
        count = extractor.Extract(*outDir, [&queue](const FPath& path) {
            // A line that cannot be stored is only missing from the log.
            queue.Enqueue(T::From(path.Text()));
        });
        pump.Finish();
    }
    const std::string number = std::to_string(count);
    window.AppendLog(T::From(std::u16string(messages::kFinishedBefore) +
                             std::u16string(number.begin(), number.end()) +
                             messages::kFinishedAfter));
    window.SetExtractEnabled(true);
    return true;
}

}  // namespace extract_job_detail

// The body of a job thread. The extract button is disabled when it starts and
// enabled again when it ends, whatever happens in between.
template <typename Text>
void ExtractJob(Text file, Text folder, std::shared_ptr<JobWindow<Text>> window,
                std::shared_ptr<RunningJob> /*counted until the job returns*/) {
    bool done = false;
    try {
        done = extract_job_detail::RunJob(file, folder, *window);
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
