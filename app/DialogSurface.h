#pragma once

// What DialogJobWindow needs of a dialog, each dialog's own code:
//
//   UiThread        runs a call on the dialog's user-interface thread and
//                   waits for it
//   DialogSurface   the dialog's controls and boxes with UTF-8 texts, each
//                   converted once into the dialog's own string type; its
//                   calls come on the user-interface thread only

#include <functional>
#include <memory>
#include <string>

#include "app/JobWindow.h"

class UiThread {
public:
    virtual ~UiThread() = default;

    // Any thread: runs `call` on the user-interface thread and returns once
    // it has run. A call on the user-interface thread itself runs at once.
    virtual void Run(const std::function<void()>& call) const = 0;
};

class DialogSurface {
public:
    virtual ~DialogSurface() = default;

    virtual std::string FieldText(JobField field) = 0;
    // The log pane alone: empty it, or append text that holds its own
    // "\r\n" line breaks and bring the last line into view.
    virtual void ClearLog() = 0;
    virtual void AppendLog(const std::string& text) = 0;
    // A warning box: caption "Notice", OK alone.
    virtual void ShowWarning(const std::string& text) = 0;
    // A question box: Yes and No, Yes the default (Enter); true for Yes.
    virtual bool AskYesNo(const std::string& question) = 0;
    // The password box: hidden echo, OK and Cancel. The answer's UTF-8
    // bytes go into `password`; the box's own copies are overwritten.
    virtual bool AskPassword(const std::string& prompt, std::string& password) = 0;
    // A job's life as the dialog draws it: the controls, the progress, the
    // status beside the bar (the log's lines are DialogJobWindow's).
    virtual void JobStarted(std::shared_ptr<JobStatus> status) = 0;
    virtual void JobEnded(const JobSummary& summary) = 0;
};
