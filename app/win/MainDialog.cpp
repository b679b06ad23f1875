#include "app/win/MainDialog.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <vector>

#include "app/DialogTexts.h"
#include "app/ExtractJob.h"
#include "app/Messages.h"
#include "app/win/Browse.h"
#include "app/win/PasswordBox.h"
#include "app/win/UiCalls.h"
#include "app/win/WideString.h"
#include "app/win/Win32Window.h"
#include "app/win/resource.h"
#include "dravik/Version.h"
#include "platform/FileChecks.h"
#include "platform/Folders.h"

namespace {

using namespace dialog;

constexpr UINT_PTR kLogTimer = 1;
constexpr UINT_PTR kProgressTimer = 2;

// The password box's button beyond the dialog's shared texts.
constexpr char kOk[] = "OK";

// The controls a job disables.
constexpr int kFieldControls[] = {IDC_BACKUP, IDC_FOLDER, IDC_BROWSE_BACKUP, IDC_BROWSE_FOLDER};

}  // namespace

MainDialog::MainDialog(HINSTANCE instance, const TextCatalog& words, const UiCalls& calls)
    : instance(instance),
      words(words),
      window(std::make_shared<Win32Window>(*this, calls, words)) {}

MainDialog::~MainDialog() {
    window->Detach();
}

void MainDialog::Preset(const std::wstring& backup, const std::wstring& folder) {
    presetBackup = backup;
    presetFolder = folder;
}

void MainDialog::Run() {
    DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_QELVOR), nullptr, Proc,
                    reinterpret_cast<LPARAM>(this));
    dialog = nullptr;
}

std::wstring MainDialog::Tr(const char* english) const {
    return WideFromUtf8(words.Translate(messages::kContext, english));
}

std::wstring MainDialog::ItemText(int id) const {
    HWND const item = Item(id);
    const int length = GetWindowTextLengthW(item);
    std::wstring text(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
    const int got = GetWindowTextW(item, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(std::max(got, 0)));
    return text;
}

INT_PTR CALLBACK MainDialog::Proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(dialog, DWLP_USER, lparam);
        auto* self = reinterpret_cast<MainDialog*>(lparam);
        self->dialog = dialog;
        self->OnInit();
        return FALSE;  // the focus is set
    }
    auto* self = reinterpret_cast<MainDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
    return self == nullptr ? FALSE : self->Handle(message, wparam, lparam);
}

INT_PTR MainDialog::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_COMMAND:
            if (HIWORD(wparam) != BN_CLICKED) {
                return FALSE;
            }
            switch (LOWORD(wparam)) {
                case IDOK:
                    OnExtract();
                    return TRUE;
                case IDCANCEL:  // Escape
                    OnClose();
                    return TRUE;
                case IDC_BROWSE_BACKUP:
                    OnBrowseBackup();
                    return TRUE;
                case IDC_BROWSE_FOLDER:
                    OnBrowseFolder();
                    return TRUE;
                case IDC_OPEN_FOLDER:
                    OnOpenFolder();
                    return TRUE;
                default:
                    return FALSE;
            }
        case WM_CLOSE:
            OnClose();
            return TRUE;
        case WM_TIMER:
            OnTimer(static_cast<UINT_PTR>(wparam));
            return TRUE;
        case WM_DROPFILES:
            OnDrop(reinterpret_cast<HDROP>(wparam));
            return TRUE;
        default:
            (void)lparam;
            return FALSE;
    }
}

void MainDialog::OnInit() {
    SetWindowTextW(dialog, WideFromUtf8(version::kWindowTitle).c_str());
    const auto icon = [&](int metricX, int metricY) {
        return reinterpret_cast<LPARAM>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_QELVOR),
                                                   IMAGE_ICON, GetSystemMetrics(metricX),
                                                   GetSystemMetrics(metricY), LR_DEFAULTCOLOR));
    };
    SendMessageW(dialog, WM_SETICON, ICON_BIG, icon(SM_CXICON, SM_CYICON));
    SendMessageW(dialog, WM_SETICON, ICON_SMALL, icon(SM_CXSMICON, SM_CYSMICON));

    SetDlgItemTextW(dialog, IDC_BACKUP_LABEL, Tr(kBackupLabel).c_str());
    SetDlgItemTextW(dialog, IDC_FOLDER_LABEL, Tr(kFolderLabel).c_str());
    SetDlgItemTextW(dialog, IDC_OPEN_FOLDER, Tr(kOpenFolder).c_str());
    SetDlgItemTextW(dialog, IDOK, Tr(kExtract).c_str());
    SetDlgItemTextW(dialog, IDC_BACKUP, presetBackup.c_str());
    SetDlgItemTextW(dialog, IDC_FOLDER, presetFolder.c_str());

    // The log pane takes as much text as it is given (it is emptied at
    // kLogLimit characters).
    SendMessageW(Item(IDC_LOG), EM_SETLIMITTEXT, 0, 0);
    SendMessageW(Item(IDC_PROGRESS), PBM_SETRANGE32, 0, kProgressSteps);
    DragAcceptFiles(dialog, TRUE);
    SetFocus(Item(IDC_BACKUP));
}

std::wstring MainDialog::FieldText(JobField field) const {
    return ItemText(field == JobField::BackupFile ? IDC_BACKUP : IDC_FOLDER);
}

void MainDialog::ClearLog() {
    SetDlgItemTextW(dialog, IDC_LOG, L"");
}

void MainDialog::AppendLog(const std::wstring& text) {
    HWND const log = Item(IDC_LOG);
    // Appends come in bursts during an extraction; painting after each one
    // would take a core from the extraction. The pane is painted again when
    // the burst has gone on for a moment (or ended).
    if (logPainting) {
        SendMessageW(log, WM_SETREDRAW, FALSE, 0);
        logPainting = false;
        SetTimer(dialog, kLogTimer, kLogRepaintMs, nullptr);
    }
    if (GetWindowTextLengthW(log) > kLogLimit) {
        SetWindowTextW(log, L"");
    }
    const int end = GetWindowTextLengthW(log);
    SendMessageW(log, EM_SETSEL, static_cast<WPARAM>(end), end);
    SendMessageW(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageW(log, EM_SCROLLCARET, 0, 0);
}

void MainDialog::ShowWarning(const std::wstring& text) {
    MessageBoxW(dialog, text.c_str(), Tr(messages::kCaption).c_str(), MB_OK | MB_ICONWARNING);
}

bool MainDialog::AskYesNo(const std::wstring& question) {
    return MessageBoxW(dialog, question.c_str(), Tr(messages::kCaption).c_str(),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

bool MainDialog::AskPassword(const std::wstring& prompt, std::string& password) {
    const PasswordBoxTexts texts{Tr(kPasswordTitle), prompt, Tr(kOk), Tr(kCancel)};
    return AskPasswordBox(instance, dialog, texts, password);
}

void MainDialog::OnExtract() {
    if (status) {
        // Cancel: the job stops at the engine's next check and ends itself.
        status->stop.request_stop();
        ShowStopping();
        return;
    }
    // A folder named on the command line is made as dravik would make it.
    const std::wstring folder = ItemText(IDC_FOLDER);
    if (!presetFolder.empty() && folder == presetFolder && !PathExists(Utf8FromWide(folder))) {
        CreateFolders(Utf8FromWide(folder));
    }
    ::OnExtract<std::wstring>(window);
}

void MainDialog::EnableFields(bool enable) {
    for (const int id : kFieldControls) {
        EnableWindow(Item(id), enable ? TRUE : FALSE);
    }
}

void MainDialog::JobStarted(std::shared_ptr<JobStatus> started) {
    status = std::move(started);
    jobFolder = ItemText(IDC_FOLDER);
    // The focus leaves the fields before they are disabled: onto the
    // button, now Cancel.
    SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(IDOK)), TRUE);
    EnableFields(false);
    ShowWindow(Item(IDC_OPEN_FOLDER), SW_HIDE);
    SetDlgItemTextW(dialog, IDOK, Tr(kCancel).c_str());
    SendMessageW(Item(IDC_PROGRESS), PBM_SETPOS, 0, 0);
    ShowWindow(Item(IDC_PROGRESS), SW_SHOW);
    ShowWindow(Item(IDC_PROGRESS_TEXT), SW_SHOW);
    DrawProgress();
    SetTimer(dialog, kProgressTimer, kProgressMs, nullptr);
}

void MainDialog::JobEnded(JobEnd end) {
    DrawProgress();
    KillTimer(dialog, kProgressTimer);
    if (end == JobEnd::Extracted) {
        SendMessageW(Item(IDC_PROGRESS), PBM_SETPOS, kProgressSteps, 0);
    }
    status.reset();
    EnableFields(true);
    SetDlgItemTextW(dialog, IDOK, Tr(kExtract).c_str());
    EnableWindow(Item(IDOK), TRUE);
    if (GetFocus() == nullptr) {
        SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(IDOK)), TRUE);
    }
    ShowWindow(Item(IDC_OPEN_FOLDER), end == JobEnd::Extracted ? SW_SHOW : SW_HIDE);
    if (end == JobEnd::NotOpened) {
        ShowWindow(Item(IDC_PROGRESS), SW_HIDE);
        ShowWindow(Item(IDC_PROGRESS_TEXT), SW_HIDE);
    }
    if (closeWhenStopped) {
        closeWhenStopped = false;
        EndDialog(dialog, IDCANCEL);
    }
}

void MainDialog::DrawProgress() {
    if (!status) {
        return;
    }
    const std::int64_t size = status->backupSize.load(std::memory_order_relaxed);
    const std::int64_t bytes = status->backupBytes.load(std::memory_order_relaxed);
    const std::int64_t files = status->filesWritten.load(std::memory_order_relaxed);
    std::int64_t step = 0;
    if (size > 0) {
        step = std::clamp<std::int64_t>(bytes, 0, size) * kProgressSteps / size;
        SendMessageW(Item(IDC_PROGRESS), PBM_SETPOS, static_cast<WPARAM>(step), 0);
    }
    const std::string line =
        std::to_string(step / 10) + "%  " +
        FillIn(words.Translate(messages::kContext, kFilesWritten), {std::to_string(files)});
    SetDlgItemTextW(dialog, IDC_PROGRESS_TEXT, WideFromUtf8(line).c_str());
}

void MainDialog::OnTimer(UINT_PTR timer) {
    if (timer == kProgressTimer) {
        DrawProgress();
        return;
    }
    if (timer == kLogTimer) {
        KillTimer(dialog, kLogTimer);
        HWND const log = Item(IDC_LOG);
        SendMessageW(log, WM_SETREDRAW, TRUE, 0);
        RedrawWindow(log, nullptr, nullptr,
                     RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
        logPainting = true;
    }
}

void MainDialog::OnClose() {
    if (!status) {
        EndDialog(dialog, IDCANCEL);
        return;
    }
    if (closeWhenStopped || !AskYesNo(Tr(kStopQuestion))) {
        return;  // already stopping (the window closes when the job ends), or kept running
    }
    if (!status) {
        EndDialog(dialog, IDCANCEL);  // the job ended while the question was open
        return;
    }
    closeWhenStopped = true;
    status->stop.request_stop();
    ShowStopping();
}

void MainDialog::ShowStopping() {
    SetDlgItemTextW(dialog, IDOK, Tr(kStopping).c_str());
    // The button is disabled until the job has ended: the keyboard moves on
    // to the log pane, or Escape and Enter would reach no control.
    if (GetFocus() == Item(IDOK)) {
        SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(IDC_LOG)), TRUE);
    }
    EnableWindow(Item(IDOK), FALSE);
}

void MainDialog::OnBrowseBackup() {
    if (const std::wstring chosen = ChooseBackupFile(dialog, ItemText(IDC_BACKUP), words);
        !chosen.empty()) {
        SetDlgItemTextW(dialog, IDC_BACKUP, chosen.c_str());
    }
}

void MainDialog::OnBrowseFolder() {
    if (const std::wstring chosen = ChooseFolder(dialog, ItemText(IDC_FOLDER), words);
        !chosen.empty()) {
        SetDlgItemTextW(dialog, IDC_FOLDER, chosen.c_str());
    }
}

void MainDialog::OnOpenFolder() {
    // Only ever a folder, opened as one: a path that has turned into a file
    // or a program since the run is not started.
    if (!IsFolder(Utf8FromWide(jobFolder))) {
        return;
    }
    SHELLEXECUTEINFOW open{};
    open.cbSize = sizeof open;
    open.fMask = SEE_MASK_CLASSNAME | SEE_MASK_FLAG_NO_UI;
    open.hwnd = dialog;
    open.lpVerb = L"open";
    open.lpFile = jobFolder.c_str();
    open.lpClass = L"folder";
    open.nShow = SW_SHOWNORMAL;
    ShellExecuteExW(&open);
}

void MainDialog::OnDrop(HDROP drop) {
    if (!status) {
        const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
        if (length > 0) {
            std::vector<wchar_t> path(length + 1, L'\0');
            DragQueryFileW(drop, 0, path.data(), length + 1);
            const std::wstring dropped(path.data(), length);
            // A folder is where to extract to, wherever it lands; a file is
            // the backup.
            SetDlgItemTextW(dialog, IsFolder(Utf8FromWide(dropped)) ? IDC_FOLDER : IDC_BACKUP,
                            dropped.c_str());
        }
    }
    DragFinish(drop);
}
