#include "app/win/CqelvorDlg.h"

#include <commctrl.h>
#include <shellapi.h>
#include <uxtheme.h>

#include <algorithm>
#include <vector>

#include "app/DialogJobWindow.h"
#include "app/DialogTexts.h"
#include "app/ExtractJob.h"
#include "app/Messages.h"
#include "app/ProgressText.h"
#include "app/win/Browse.h"
#include "app/win/PasswordBox.h"
#include "app/win/UiCalls.h"
#include "app/win/WideString.h"
#include "app/win/WinDialogSurface.h"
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

// How each control follows the window's size.
constexpr std::pair<int, dialog::Anchor> kAnchors[] = {
    {IDC_GROUP, dialog::Anchor::Wide},
    {IDC_BACKUP_LABEL, dialog::Anchor::Fixed},
    {IDC_BACKUP, dialog::Anchor::Wide},
    {IDC_FOLDER_LABEL, dialog::Anchor::Fixed},
    {IDC_FOLDER, dialog::Anchor::Wide},
    {IDC_BROWSE_BACKUP, dialog::Anchor::Right},
    {IDC_BROWSE_FOLDER, dialog::Anchor::Right},
    {IDC_OPEN_FOLDER, dialog::Anchor::Fixed},
    {IDOK, dialog::Anchor::Fixed},
    {IDC_PROGRESS_TEXT, dialog::Anchor::Wide},
    {IDC_PROGRESS, dialog::Anchor::Wide},
    {IDC_STATUS_ICON, dialog::Anchor::Fixed},
    {IDC_STATUS_TEXT, dialog::Anchor::Wide},
    {IDC_LOG, dialog::Anchor::Whole},
};

// The bar's colours after a run with problems, as the Qt dialog's.
constexpr COLORREF kErrorColour = RGB(0xC4, 0x2B, 0x1C);
constexpr COLORREF kPausedColour = RGB(0xC7, 0x8A, 0x00);

// The bar's states (comctl32 6).
#ifndef PBM_SETSTATE
#define PBM_SETSTATE (WM_USER + 16)
#define PBST_NORMAL 1
#define PBST_ERROR 2
#define PBST_PAUSED 3
#endif

}  // namespace

CqelvorDlg::CqelvorDlg(HINSTANCE instance, const TextCatalog& catalog, const UiCalls& calls)
    : instance(instance),
      catalog(catalog),
      surface(std::make_unique<WinDialogSurface>(*this)),
      window(std::make_shared<DialogJobWindow>(*surface, calls, catalog)) {}

CqelvorDlg::~CqelvorDlg() {
    window->Detach();
}

void CqelvorDlg::Preset(const std::wstring& backup, const std::wstring& folder) {
    presetBackup = backup;
    presetFolder = folder;
}

void CqelvorDlg::Run() {
    DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_QELVOR), nullptr, Proc,
                    reinterpret_cast<LPARAM>(this));
    dialog = nullptr;
}

std::wstring CqelvorDlg::Tr(const char* english) const {
    return WideFromUtf8(Translated(catalog, english));
}

std::wstring CqelvorDlg::ItemText(int id) const {
    HWND const item = Item(id);
    const int length = GetWindowTextLengthW(item);
    std::wstring text(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
    const int got = GetWindowTextW(item, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(std::max(got, 0)));
    return text;
}

INT_PTR CALLBACK CqelvorDlg::Proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(dialog, DWLP_USER, lparam);
        auto* self = reinterpret_cast<CqelvorDlg*>(lparam);
        self->dialog = dialog;
        self->OnInit();
        return FALSE;  // the focus is set
    }
    auto* self = reinterpret_cast<CqelvorDlg*>(GetWindowLongPtrW(dialog, DWLP_USER));
    return self == nullptr ? FALSE : self->Handle(message, wparam, lparam);
}

INT_PTR CqelvorDlg::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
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
        case WM_GETMINMAXINFO:
            // Never smaller than the layout it opens with.
            if (smallestWindow.cx > 0) {
                auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
                limits->ptMinTrackSize.x = smallestWindow.cx;
                limits->ptMinTrackSize.y = smallestWindow.cy;
            }
            return TRUE;
        case WM_SIZE:
            if (wparam != SIZE_MINIMIZED) {
                PlaceControls(LOWORD(lparam), HIWORD(lparam));
            }
            return TRUE;
        default:
            return FALSE;
    }
}

void CqelvorDlg::OnInit() {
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

    // The log pane takes as much text as it is given (LogTrimmer keeps it
    // short).
    SendMessageW(Item(IDC_LOG), EM_SETLIMITTEXT, 0, 0);
    NoteLayout();
    SendMessageW(Item(IDC_PROGRESS), PBM_SETRANGE32, 0, kProgressSteps);
    DragAcceptFiles(dialog, TRUE);
    SetFocus(Item(IDC_BACKUP));
}

void CqelvorDlg::NoteLayout() {
    RECT client{};
    GetClientRect(dialog, &client);
    smallestClient = {client.right - client.left, client.bottom - client.top};
    RECT whole{};
    GetWindowRect(dialog, &whole);
    smallestWindow = {whole.right - whole.left, whole.bottom - whole.top};
    for (const auto& [id, anchor] : kAnchors) {
        RECT rect{};
        GetWindowRect(Item(id), &rect);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
        places.push_back(
            {id,
             {dialog::Box{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top},
              anchor}});
    }
}

void CqelvorDlg::PlaceControls(int width, int height) {
    if (places.empty()) {
        return;  // WM_SIZE before WM_INITDIALOG
    }
    const int extraWidth = width - smallestClient.cx;
    const int extraHeight = height - smallestClient.cy;
    HDWP moves = BeginDeferWindowPos(static_cast<int>(places.size()));
    for (const auto& [id, where] : places) {
        const dialog::Box box =
            dialog::Anchored(where.first, where.second, extraWidth, extraHeight);
        if (moves != nullptr) {
            moves = DeferWindowPos(moves, Item(id), nullptr, box.x, box.y, box.width, box.height,
                                   SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    if (moves != nullptr) {
        EndDeferWindowPos(moves);
    }
    // The group box's frame is drawn again at its new size.
    InvalidateRect(dialog, nullptr, TRUE);
}

std::wstring CqelvorDlg::FieldText(JobField field) const {
    return ItemText(field == JobField::BackupFile ? IDC_BACKUP : IDC_FOLDER);
}

void CqelvorDlg::ClearLog() {
    SetDlgItemTextW(dialog, IDC_LOG, L"");
}

void CqelvorDlg::AppendLog(const std::wstring& text) {
    HWND const log = Item(IDC_LOG);
    // Appends come in bursts during an extraction; painting after each one
    // would take a core from the extraction. The pane is painted again when
    // the burst has gone on for a moment (or ended).
    if (logPainting) {
        SendMessageW(log, WM_SETREDRAW, FALSE, 0);
        logPainting = false;
        SetTimer(dialog, kLogTimer, kLogRepaintMs, nullptr);
    }
    const int end = GetWindowTextLengthW(log);
    SendMessageW(log, EM_SETSEL, static_cast<WPARAM>(end), end);
    SendMessageW(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageW(log, EM_SCROLLCARET, 0, 0);
}

void CqelvorDlg::ShowWarning(const std::wstring& text) {
    MessageBoxW(dialog, text.c_str(), Tr(messages::kCaption).c_str(), MB_OK | MB_ICONWARNING);
}

bool CqelvorDlg::AskYesNo(const std::wstring& question, bool yesByDefault) {
    return MessageBoxW(dialog, question.c_str(), Tr(messages::kCaption).c_str(),
                       MB_YESNO | MB_ICONQUESTION |
                           (yesByDefault ? MB_DEFBUTTON1 : MB_DEFBUTTON2)) == IDYES;
}

bool CqelvorDlg::AskPassword(const std::wstring& prompt, std::string& password) {
    const PasswordBoxTexts texts{Tr(kPasswordTitle), prompt, Tr(kOk), Tr(kCancel)};
    return AskPasswordBox(instance, dialog, texts, password);
}

void CqelvorDlg::OnExtract() {
    if (status) {
        // Cancel: the job stops at the engine's next check and ends itself.
        status->stop.request_stop();
        ShowStopping();
        return;
    }
    // A folder named on the command line is made without asking, as dravik
    // would make it (once the backup has opened).
    const bool preset = !presetFolder.empty() && ItemText(IDC_FOLDER) == presetFolder;
    ::OnExtract(window, !preset);
}

void CqelvorDlg::EnableFields(bool enable) {
    for (const int id : kFieldControls) {
        EnableWindow(Item(id), enable ? TRUE : FALSE);
    }
}

void CqelvorDlg::JobStarted(std::shared_ptr<JobStatus> started) {
    status = std::move(started);
    jobFolder = ItemText(IDC_FOLDER);
    // The focus leaves the fields before they are disabled: onto the
    // button, now Cancel.
    SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(IDOK)), TRUE);
    EnableFields(false);
    ShowWindow(Item(IDC_OPEN_FOLDER), SW_HIDE);
    SetDlgItemTextW(dialog, IDOK, Tr(kCancel).c_str());
    SetWindowTheme(Item(IDC_PROGRESS), nullptr, nullptr);
    SendMessageW(Item(IDC_PROGRESS), PBM_SETSTATE, PBST_NORMAL, 0);
    SendMessageW(Item(IDC_PROGRESS), PBM_SETBARCOLOR, 0, CLR_DEFAULT);
    SendMessageW(Item(IDC_PROGRESS), PBM_SETPOS, 0, 0);
    ShowWindow(Item(IDC_PROGRESS), SW_SHOW);
    ShowWindow(Item(IDC_PROGRESS_TEXT), SW_SHOW);
    ShowWindow(Item(IDC_STATUS_ICON), SW_HIDE);
    SetDlgItemTextW(dialog, IDC_STATUS_TEXT, L"");
    meter.emplace(status->backupSize.load(std::memory_order_relaxed));
    DrawProgress();
    SetTimer(dialog, kProgressTimer, kProgressMs, nullptr);
}

void CqelvorDlg::JobEnded(const JobSummary& summary) {
    const JobEnd end = summary.end;
    DrawProgress();
    KillTimer(dialog, kProgressTimer);
    HWND const bar = Item(IDC_PROGRESS);
    if (end == JobEnd::Extracted && !summary.problems) {
        SendMessageW(bar, PBM_SETPOS, kProgressSteps, 0);
    }
    // A run that did not write everything ends on a bar that does not say
    // success, a warning icon and the counts beside it. The bar gets the
    // state (what Windows' visual styles draw) and, drawn without the
    // theme, the colour: Wine keeps every bar in its normal state and its
    // theme draws no colour, so the colour is what shows everywhere.
    const WPARAM state = !summary.problems        ? PBST_NORMAL
                         : end == JobEnd::Stopped ? PBST_PAUSED
                                                  : PBST_ERROR;
    SendMessageW(bar, PBM_SETSTATE, state, 0);
    if (state != PBST_NORMAL) {
        SetWindowTheme(bar, L" ", L" ");
    }
    SendMessageW(bar, PBM_SETBARCOLOR, 0,
                 state == PBST_ERROR    ? kErrorColour
                 : state == PBST_PAUSED ? kPausedColour
                                        : CLR_DEFAULT);
    SetDlgItemTextW(dialog, IDC_STATUS_TEXT, WideFromUtf8(summary.status).c_str());
    HWND const icon = Item(IDC_STATUS_ICON);
    if (summary.problems) {
        SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, IDI_WARNING)),
                     0);
    }
    ShowWindow(icon, summary.problems ? SW_SHOW : SW_HIDE);
    status.reset();
    meter.reset();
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

void CqelvorDlg::DrawProgress() {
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
        catalog.TranslatePlural(messages::kContext, kFilesWritten.one, kFilesWritten.many, files);
    SetDlgItemTextW(dialog, IDC_PROGRESS_TEXT, WideFromUtf8(line).c_str());
    if (meter) {
        const auto now = RateMeter::Clock::now();
        const RateMeter::Reading reading = meter->Sample(bytes, now);
        std::string said = DerivationText(*status, now, catalog);
        if (said.empty()) {
            said = RateText(reading, catalog);
        }
        SetDlgItemTextW(dialog, IDC_STATUS_TEXT, WideFromUtf8(said).c_str());
    }
}

void CqelvorDlg::OnTimer(UINT_PTR timer) {
    if (timer == kProgressTimer) {
        window->ShowWaitingLines();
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

void CqelvorDlg::OnClose() {
    if (!status) {
        EndDialog(dialog, IDCANCEL);
        return;
    }
    if (closeWhenStopped || !AskYesNo(Tr(kStopQuestion), false)) {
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

void CqelvorDlg::ShowStopping() {
    SetDlgItemTextW(dialog, IDOK, Tr(kStopping).c_str());
    // The button is disabled until the job has ended: the keyboard moves on
    // to the log pane, or Escape and Enter would reach no control.
    if (GetFocus() == Item(IDOK)) {
        SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(IDC_LOG)), TRUE);
    }
    EnableWindow(Item(IDOK), FALSE);
}

void CqelvorDlg::OnBrowseBackup() {
    if (const std::wstring chosen = ChooseBackupFile(dialog, ItemText(IDC_BACKUP), catalog);
        !chosen.empty()) {
        SetDlgItemTextW(dialog, IDC_BACKUP, chosen.c_str());
    }
}

void CqelvorDlg::OnBrowseFolder() {
    if (const std::wstring chosen = ChooseFolder(dialog, ItemText(IDC_FOLDER), catalog);
        !chosen.empty()) {
        SetDlgItemTextW(dialog, IDC_FOLDER, chosen.c_str());
    }
}

void CqelvorDlg::OnOpenFolder() {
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

void CqelvorDlg::OnDrop(HDROP drop) {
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
