#include "app/win/WinDialogSurface.h"

#include <utility>

#include "app/win/CqelvorDlg.h"
#include "app/win/WideString.h"

std::string WinDialogSurface::FieldText(JobField field) {
    return Utf8FromWide(dialog.FieldText(field));
}

void WinDialogSurface::ClearLog() {
    dialog.ClearLog();
}

void WinDialogSurface::AppendLog(const std::string& text) {
    dialog.AppendLog(WideFromUtf8(text));
}

void WinDialogSurface::ShowWarning(const std::string& text) {
    dialog.ShowWarning(WideFromUtf8(text));
}

bool WinDialogSurface::AskYesNo(const std::string& question) {
    return dialog.AskYesNo(WideFromUtf8(question), true);
}

bool WinDialogSurface::AskPassword(const std::string& prompt, std::string& password) {
    return dialog.AskPassword(WideFromUtf8(prompt), password);
}

void WinDialogSurface::JobStarted(std::shared_ptr<JobStatus> status) {
    dialog.JobStarted(std::move(status));
}

void WinDialogSurface::JobEnded(const JobSummary& summary) {
    dialog.JobEnded(summary);
}
