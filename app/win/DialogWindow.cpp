#include "app/win/DialogWindow.h"

#include "app/win/CqelvorDlg.h"
#include "app/win/UiCalls.h"
#include "app/win/WideString.h"

template <typename Call>
void DialogWindow::OnUiThread(const Call& call) {
    calls.Run([this, &call] {
        if (dialog != nullptr) {
            call(*dialog);
        }
    });
}

std::string DialogWindow::FieldText(JobField field) {
    std::wstring text;
    OnUiThread([&](CqelvorDlg& dlg) { text = dlg.FieldText(field); });
    return Utf8FromWide(text);
}

void DialogWindow::ClearLog() {
    OnUiThread([](CqelvorDlg& dlg) { dlg.ClearLog(); });
}

void DialogWindow::AppendLog(const std::string& text) {
    const std::wstring shown = WideFromUtf8(text);
    OnUiThread([&](CqelvorDlg& dlg) {
        dlg.ShowWaitingLines();
        dlg.AppendLog(shown);
    });
}

void DialogWindow::ShowWarning(const std::string& text) {
    const std::wstring shown = WideFromUtf8(text);
    OnUiThread([&](CqelvorDlg& dlg) {
        dlg.ShowWaitingLines();
        dlg.ShowWarning(shown);
    });
}

bool DialogWindow::AskYesNo(const std::string& question) {
    const std::wstring shown = WideFromUtf8(question);
    bool yes = false;
    OnUiThread([&](CqelvorDlg& dlg) { yes = dlg.AskYesNo(shown, true); });
    return yes;
}

bool DialogWindow::AskPassword(const std::string& prompt, std::string& password) {
    const std::wstring shown = WideFromUtf8(prompt);
    bool given = false;
    OnUiThread([&](CqelvorDlg& dlg) { given = dlg.AskPassword(shown, password); });
    return given;
}

void DialogWindow::JobStarted(std::shared_ptr<JobStatus> status) {
    OnUiThread([&](CqelvorDlg& dlg) { dlg.JobStarted(std::move(status)); });
}

void DialogWindow::JobEnded(const JobSummary& summary) {
    OnUiThread([&](CqelvorDlg& dlg) { dlg.JobEnded(summary); });
}
