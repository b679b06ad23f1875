#pragma once

// DialogJobWindow: a dialog as its jobs see it, the same for the Qt and the
// Win32 dialog. A call from a job's thread is carried out on the dialog's
// user-interface thread while the caller waits (UiThread). Before the job's
// own text, a warning or its end, the lines waiting in the running job's
// log are shown, kept short by LogTrimmer. Once the dialog is gone every
// call does nothing (a question is answered No, the password box Cancel),
// so a job that outlives its window never touches it.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/DialogSurface.h"
#include "app/JobWindow.h"
#include "app/LogTrimmer.h"
#include "engine/TextCatalog.h"

class DialogJobWindow : public JobWindow {
public:
    // `ui` and `catalog` outlive the window; `surface` until Detach.
    DialogJobWindow(DialogSurface& surface, const UiThread& ui, const TextCatalog& catalog)
        : surface(&surface), ui(ui), catalog(catalog) {}

    // User-interface thread only: the dialog is going away.
    void Detach() { surface = nullptr; }
    // User-interface thread only: shows the lines waiting in the running
    // job's log (the dialog's progress timer calls it too).
    void ShowWaitingLines();

    // Any thread, at once.
    const TextCatalog& Catalog() override { return catalog; }

    std::string FieldText(JobField field) override;
    void ClearLog() override;
    void AppendLog(const std::string& text) override;
    void ShowWarning(const std::string& text) override;
    bool AskYesNo(const std::string& question) override;
    bool AskPassword(const std::string& prompt, std::string& password) override;
    void JobStarted(std::shared_ptr<JobStatus> status) override;
    void JobEnded(const JobSummary& summary) override;

private:
    // Runs `call` on the user-interface thread unless the dialog is gone.
    void OnUiThread(const std::function<void(DialogSurface&)>& call);

    // Read and written on the user-interface thread only.
    DialogSurface* surface;
    std::shared_ptr<JobStatus> running;  // the running job's; null between jobs
    std::optional<LogTrimmer> trimmer;   // what the pane shows of its lines

    const UiThread& ui;
    const TextCatalog& catalog;
};
