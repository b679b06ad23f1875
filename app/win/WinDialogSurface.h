#pragma once

// WinDialogSurface: the Win32 dialog's side of DialogJobWindow (the calls
// reach its thread through UiCalls), CqelvorDlg with its texts converted
// between UTF-8 and wide text.

#include <memory>
#include <string>

#include "app/DialogSurface.h"

class CqelvorDlg;

class WinDialogSurface final : public DialogSurface {
public:
    explicit WinDialogSurface(CqelvorDlg& dialog) : dialog(dialog) {}

    std::string FieldText(JobField field) override;
    void ClearLog() override;
    void AppendLog(const std::string& text) override;
    void ShowWarning(const std::string& text) override;
    bool AskYesNo(const std::string& question) override;
    bool AskPassword(const std::string& prompt, std::string& password) override;
    void JobStarted(std::shared_ptr<JobStatus> status) override;
    void JobEnded(const JobSummary& summary) override;

private:
    CqelvorDlg& dialog;
};
