#pragma once

// The Qt dialog's side of DialogJobWindow:
//
//   QtUiThread        a call from another thread carried out by the Qt
//                     application's thread as a blocking queued call; on
//                     that thread (or with no application) at once
//   QtDialogSurface   CqelvorDlg with its texts converted between UTF-8
//                     and QString

#include <functional>
#include <memory>
#include <string>

#include "app/DialogSurface.h"

class CqelvorDlg;

class QtUiThread final : public UiThread {
public:
    void Run(const std::function<void()>& call) const override;
};

class QtDialogSurface final : public DialogSurface {
public:
    explicit QtDialogSurface(CqelvorDlg& dialog) : dialog(dialog) {}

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
