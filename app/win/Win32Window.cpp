#include "app/win/Win32Window.h"

#include "app/win/MainDialog.h"
#include "app/win/UiCalls.h"

template <typename Call>
void Win32Window::OnUiThread(const Call& call) {
    calls.Run([this, &call] {
        if (dialog != nullptr) {
            call(*dialog);
        }
    });
}

std::wstring Win32Window::FieldText(JobField field) {
    std::wstring text;
    OnUiThread([&](MainDialog& dlg) { text = dlg.FieldText(field); });
    return text;
}

void Win32Window::ClearLog() {
    OnUiThread([](MainDialog& dlg) { dlg.ClearLog(); });
}

void Win32Window::AppendLog(const std::wstring& text) {
    OnUiThread([&](MainDialog& dlg) { dlg.AppendLog(text); });
}

void Win32Window::ShowWarning(const std::wstring& text) {
    OnUiThread([&](MainDialog& dlg) { dlg.ShowWarning(text); });
}

bool Win32Window::AskYesNo(const std::wstring& question) {
    bool yes = false;
    OnUiThread([&](MainDialog& dlg) { yes = dlg.AskYesNo(question, true); });
    return yes;
}

bool Win32Window::AskPassword(const std::wstring& prompt, std::string& password) {
    bool given = false;
    OnUiThread([&](MainDialog& dlg) { given = dlg.AskPassword(prompt, password); });
    return given;
}

void Win32Window::JobStarted(std::shared_ptr<JobStatus> status) {
    OnUiThread([&](MainDialog& dlg) { dlg.JobStarted(std::move(status)); });
}

void Win32Window::JobEnded(const JobSummary& summary) {
    OnUiThread([&](MainDialog& dlg) { dlg.JobEnded(summary); });
}
