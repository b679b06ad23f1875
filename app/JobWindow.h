#pragma once

// What the extract command and its job need of a window. Each dialog
// implements it in an adapter that converts the UTF-8 texts into its own
// once; tests use a recording fake. Calls may come from any thread; an
// implementation carries them out on its own user-interface thread while
// the caller waits.
//
//   FieldText, ClearLog, AppendLog   the two path fields and the log pane
//   ShowWarning, AskYesNo            message boxes
//   AskPassword                      a modal box with hidden echo
//   JobStarted, JobEnded             a job's life: the window draws its
//                                    progress and shows the lines of the
//                                    job's log on its own timer, and offers
//                                    to stop it meanwhile; at the end it
//                                    shows the job's summary beside the bar
//   Catalog                          the texts in the user's language
//
// Every text is UTF-8.

#include <atomic>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>

#include "app/LogBuffer.h"
#include "engine/TextCatalog.h"

enum class JobField { BackupFile, OutputFolder };

// What a running job shares with its window: the figures the window draws
// and the lines of files for its log pane (stored by the job, read on the
// window's timer, never a call per block or per file) and the stop request
// behind the window's Cancel.
struct JobStatus {
    std::stop_source stop;
    std::atomic<std::int64_t> backupSize{0};   // bytes of the backup file
    std::atomic<std::int64_t> backupBytes{0};  // of them, consumed by the archive reader
    std::atomic<std::int64_t> filesWritten{0};
    // A derivation of the key from the password, while one runs: when it
    // began (steady_clock's count, 0 while none runs), and its rounds.
    std::atomic<std::int64_t> derivingSince{0};
    std::atomic<std::int64_t> roundsDone{0};
    std::atomic<std::int64_t> rounds{0};
    // The lines of entries, for the window to take (LogTrimmer keeps the
    // pane short). The job's other lines come through AppendLog, after the
    // window has shown every line waiting here.
    LogBuffer log;
};

enum class JobEnd {
    Extracted,  // the archive was read (entries may have failed)
    Stopped,    // stopped on request before the end
    NotOpened,  // the backup could not be opened, or no password was given
};

// How a job ended, for the status beside the progress bar.
struct JobSummary {
    JobEnd end = JobEnd::NotOpened;
    // Extracted or stopped, but not everything was written: entries that
    // could not be, a backup that ended early, a stop. The window shows a
    // warning icon and a bar that does not say success.
    bool problems = false;
    // UTF-8, in the user's language: how many files were written and how
    // many could not be. Empty when the backup was not opened.
    std::string status;
};

class JobWindow {
public:
    virtual ~JobWindow() = default;

    virtual const TextCatalog& Catalog() = 0;

    virtual std::string FieldText(JobField field) = 0;
    virtual void ClearLog() = 0;
    // Text that holds its own "\r\n" line breaks, shown after every line
    // waiting in the running job's log.
    virtual void AppendLog(const std::string& text) = 0;

    // A warning box with the caption "Notice" and a single OK button, shown
    // after every line waiting in the running job's log.
    virtual void ShowWarning(const std::string& text) = 0;
    // A question with Yes and No, Yes the default (Enter); true for Yes.
    virtual bool AskYesNo(const std::string& question) = 0;
    // A modal box asking for a password with hidden echo. True with the
    // answer's UTF-8 bytes in `password` when the user accepts; false when
    // the user cancels. The window wipes its own copies of the answer (the
    // caller wipes `password`).
    virtual bool AskPassword(const std::string& prompt, std::string& password) = 0;

    // A job begins: the extract button becomes Cancel (which asks `status`
    // to stop), the fields and browse buttons are disabled, and the
    // progress and the log's lines are drawn from `status` until the job
    // ends.
    virtual void JobStarted(std::shared_ptr<JobStatus> status) = 0;
    // The job has ended and will make no more calls; every line waiting in
    // its log is shown first.
    virtual void JobEnded(const JobSummary& summary) = 0;
};
