#pragma once

// CqelvorDlg: the Dravik dialog as a Win32 dialog box (the Qt dialog of
// app/CqelvorDlg.h, written against Win32 alone). Two path fields with
// browse buttons, the extract button (the default button: Enter in a field
// starts the extraction; during a job it is Cancel), a progress bar with the
// share read and the files written, an "Open folder" button after a run, a
// status line (the rate and the time left during a job; after it, what was
// written, with a warning icon and the bar in its error or paused state
// when not everything was), and the read-only log pane, laid out as the
// resource IDD_QELVOR: the window's smallest size; it can be resized and
// maximised, and the fields, the bar, the status and the log grow with it.
// Escape or closing the window during a job asks whether to stop it; on yes
// the window closes once the job has stopped. A file or folder dropped on
// the window fills its field.

#include <windows.h>
// (after windows.h)
#include <shellapi.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/DialogLayout.h"
#include "app/JobWindow.h"
#include "engine/RateMeter.h"
#include "engine/TextCatalog.h"

class UiCalls;
class DialogJobWindow;
class WinDialogSurface;

class CqelvorDlg {
public:
    CqelvorDlg(HINSTANCE instance, const TextCatalog& catalog, const UiCalls& calls);
    ~CqelvorDlg();
    CqelvorDlg(const CqelvorDlg&) = delete;
    CqelvorDlg& operator=(const CqelvorDlg&) = delete;

    // The fields as `qelvor FILE [FOLDER]` gives them. A folder given here
    // is created without asking when the extraction starts.
    void Preset(const std::wstring& backup, const std::wstring& folder);

    // Shows the dialog until it is closed.
    void Run();

    // What the job's window asks for (user-interface thread).
    std::wstring FieldText(JobField field) const;
    void ClearLog();
    // Appends text that holds its own "\r\n" line breaks at the end of the
    // log pane and brings the last line into view (the pane keeps all of it).
    void AppendLog(const std::wstring& text);
    // A warning box: caption "Notice", OK alone.
    void ShowWarning(const std::wstring& text);
    // A question box: Yes and No, one of them the default (Enter).
    bool AskYesNo(const std::wstring& question, bool yesByDefault);
    bool AskPassword(const std::wstring& prompt, std::string& password);
    void JobStarted(std::shared_ptr<JobStatus> status);
    void JobEnded(const JobSummary& summary);

private:
    static INT_PTR CALLBACK Proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
    INT_PTR Handle(UINT message, WPARAM wparam, LPARAM lparam);

    void OnInit();
    void OnExtract();
    void OnClose();
    void OnBrowseBackup();
    void OnBrowseFolder();
    void OnOpenFolder();
    void OnDrop(HDROP drop);
    void OnTimer(UINT_PTR timer);
    // The button says "Stopping..." and is disabled until the job ends.
    void ShowStopping();
    void DrawProgress();
    void EnableFields(bool enable);
    // Each control's place in the smallest window, from the resource.
    void NoteLayout();
    void PlaceControls(int width, int height);

    HWND Item(int id) const { return GetDlgItem(dialog, id); }
    std::wstring Tr(const char* english) const;
    std::wstring ItemText(int id) const;

    const HINSTANCE instance;
    const TextCatalog& catalog;
    std::unique_ptr<WinDialogSurface> surface;
    std::shared_ptr<DialogJobWindow> window;  // the dialog as its jobs see it
    HWND dialog = nullptr;
    std::shared_ptr<JobStatus> status;  // the running job's; null between jobs
    std::wstring jobFolder;             // the output folder of the last job
    std::wstring presetBackup;
    std::wstring presetFolder;  // the folder given on the command line
    bool closeWhenStopped = false;
    bool logPainting = true;         // false while a burst of lines is appended
    std::optional<RateMeter> meter;  // the running job's rate
    std::vector<std::pair<int, std::pair<dialog::Box, dialog::Anchor>>> places;
    SIZE smallestClient{};  // the client area of the smallest window
    SIZE smallestWindow{};  // the whole window at its smallest
};
