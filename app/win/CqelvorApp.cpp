#include "app/win/CqelvorApp.h"

// windows.h before the headers that build on it.
// clang-format off
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>
// clang-format on

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "app/RunningJobs.h"
#include "app/win/CqelvorDlg.h"
#include "platform/ProgramFolder.h"
#include "platform/UserLanguage.h"

namespace {

// A path from the command line as the fields show it: absolute.
std::wstring FieldPath(const wchar_t* argument) {
    const std::wstring given(argument);
    if (given.empty()) {
        return given;
    }
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(given, error);
    return error ? given : absolute.wstring();
}

struct LocalFreeDeleter {
    void operator()(wchar_t** arguments) const { LocalFree(arguments); }
};

// Runs the messages waiting for this thread, the job's calls among them.
void ServeMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace

CqelvorApp::ComApartment::ComApartment()
    : initialised(
          SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}

CqelvorApp::ComApartment::~ComApartment() {
    if (initialised) {
        CoUninitialize();
    }
}

CqelvorApp::CqelvorApp(HINSTANCE instance)
    : instance(instance), catalog(MoTextCatalog::ForLanguage(ProgramFolder(), UserLanguage())) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
}

bool CqelvorApp::InitInstance() {
    {
        CqelvorDlg dialog(instance, catalog, calls);
        int count = 0;
        const std::unique_ptr<wchar_t*, LocalFreeDeleter> arguments(
            CommandLineToArgvW(GetCommandLineW(), &count));
        if (arguments && count > 1) {
            dialog.Preset(FieldPath(arguments.get()[1]),
                          count > 2 ? FieldPath(arguments.get()[2]) : std::wstring());
        }
        dialog.Run();
    }
    // A job still running is stopped, and waited for, so that every file its
    // log shows as written is whole. Its calls on the window, now gone, are
    // answered (and dropped) meanwhile; every job thread is joined before
    // anything it used is torn down.
    StopRunningJobs(ServeMessages);
    return false;
}
