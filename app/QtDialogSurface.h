#pragma once

// QtDialogSurface: the Qt dialog as DialogJobWindow reaches it, its texts
// converted between UTF-8 and QString.

#include <memory>
#include <string>
#include <utility>

#include "app/CqelvorDlg.h"
#include "app/DialogSurface.h"
#include "app/QtString.h"

class QtDialogSurface final : public DialogSurface {
public:
    explicit QtDialogSurface(CqelvorDlg& dialog) : dialog(dialog) {}

    std::string FieldText(JobField field) override { return Utf8FromQt(dialog.FieldText(field)); }
    void ClearLog() override { dialog.logEdit->clear(); }
    void AppendLog(const std::string& text) override { dialog.AppendLog(QtFromUtf8(text)); }
    void ShowWarning(const std::string& text) override { dialog.ShowWarning(QtFromUtf8(text)); }
    bool AskYesNo(const std::string& question) override {
        return dialog.AskYesNo(QtFromUtf8(question), true);
    }
    bool AskPassword(const std::string& prompt, std::string& password) override {
        return dialog.AskPassword(QtFromUtf8(prompt), password);
    }
    void JobStarted(std::shared_ptr<JobStatus> status) override {
        dialog.JobStarted(std::move(status));
    }
    void JobEnded(const JobSummary& summary) override { dialog.JobEnded(summary); }

private:
    CqelvorDlg& dialog;
};
