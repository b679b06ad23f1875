#pragma once

// WinDialogSurface: the Win32 dialog as DialogJobWindow reaches it, its
// texts converted between UTF-8 and wide text.

#include <memory>
#include <string>
#include <utility>

#include "app/DialogSurface.h"
#include "app/win/CqelvorDlg.h"
#include "app/win/WideString.h"

class WinDialogSurface final : public DialogSurface {
public:
    explicit WinDialogSurface(CqelvorDlg& dialog) : dialog(dialog) {}

    std::string FieldText(JobField field) override { return Utf8FromWide(dialog.FieldText(field)); }
    void ClearLog() override { dialog.ClearLog(); }
    void AppendLog(const std::string& text) override { dialog.AppendLog(WideFromUtf8(text)); }
    void ShowWarning(const std::string& text) override { dialog.ShowWarning(WideFromUtf8(text)); }
    bool AskYesNo(const std::string& question) override {
        return dialog.AskYesNo(WideFromUtf8(question), true);
    }
    bool AskPassword(const std::string& prompt, std::string& password) override {
        return dialog.AskPassword(WideFromUtf8(prompt), password);
    }
    void JobStarted(std::shared_ptr<JobStatus> status) override {
        dialog.JobStarted(std::move(status));
    }
    void JobEnded(const JobSummary& summary) override { dialog.JobEnded(summary); }

private:
    CqelvorDlg& dialog;
};
