#pragma once

// Win32Window: the Win32 dialog as its jobs see it. A call from a job or
// pump thread is carried out by the user-interface thread while the caller
// waits (UiCalls); a call on the user-interface thread runs at once. Once
// the dialog is gone every call does nothing (a question is answered No,
// the password box Cancel), so a job that outlives its window never
// touches it.

#include <string>

#include "app/JobWindow.h"
#include "app/win/WideString.h"

class MainDialog;
class UiCalls;

class Win32Window : public JobWindow<std::wstring> {
public:
    Win32Window(MainDialog& dialog, const UiCalls& calls, const TextCatalog& words)
        : dialog(&dialog), calls(calls), words(words) {}

    // User-interface thread only: the dialog is going away.
    void Detach() { dialog = nullptr; }

    // Any thread, at once.
    const TextCatalog& Words() override { return words; }

    std::wstring FieldText(JobField field) override;
    void ClearLog() override;
    void AppendLog(const std::wstring& text) override;
    void ShowWarning(const std::wstring& text) override;
    bool AskYesNo(const std::wstring& question) override;
    bool AskPassword(const std::wstring& prompt, std::string& password) override;
    void JobStarted(std::shared_ptr<JobStatus> status) override;
    void JobEnded(const JobSummary& summary) override;

private:
    template <typename Call>
    void OnUiThread(const Call& call);

    MainDialog* dialog;  // read and written on the user-interface thread only
    const UiCalls& calls;
    const TextCatalog& words;
};
