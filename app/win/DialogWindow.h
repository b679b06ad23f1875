#pragma once

// DialogWindow: the Win32 dialog as its jobs see it, the texts converted
// between UTF-8 and wide text here. A call from a job's thread is carried
// out by the user-interface thread while the caller waits (UiCalls); a call
// on the user-interface thread runs at once. Once the dialog is gone every
// call does nothing (a question is answered No, the password box Cancel),
// so a job that outlives its window never touches it.

#include <memory>
#include <string>

#include "app/JobWindow.h"

class CqelvorDlg;
class UiCalls;

class DialogWindow : public JobWindow {
public:
    DialogWindow(CqelvorDlg& dialog, const UiCalls& calls, const TextCatalog& catalog)
        : dialog(&dialog), calls(calls), catalog(catalog) {}

    // User-interface thread only: the dialog is going away.
    void Detach() { dialog = nullptr; }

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
    template <typename Call>
    void OnUiThread(const Call& call);

    CqelvorDlg* dialog;  // read and written on the user-interface thread only
    const UiCalls& calls;
    const TextCatalog& catalog;
};
