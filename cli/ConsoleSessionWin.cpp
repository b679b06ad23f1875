#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdio>

#include "cli/ConsoleSession.h"

namespace {

struct SavedConsole {
    UINT outputCodePage = 0;  // 0: not changed
    HANDLE outputs[2] = {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE};
    DWORD modes[2] = {0, 0};
    bool modeChanged[2] = {false, false};
};

SavedConsole saved;
std::atomic<bool> restored{false};

// Ctrl-C and the rest while no extraction takes them: the console put back,
// then the end a signal would give.
BOOL WINAPI EndOnControl(DWORD event) {
    RestoreConsole();
    const bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
    ExitProcess(128 + (interrupt ? SIGINT : SIGTERM));
}

}  // namespace

ConsoleSession::ConsoleSession() {
    const UINT codePage = GetConsoleOutputCP();
    if (codePage != 0 && codePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8) != 0) {
        saved.outputCodePage = codePage;
    }
    const DWORD which[2] = {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int i = 0; i < 2; ++i) {
        const HANDLE handle = GetStdHandle(which[i]);
        DWORD mode = 0;
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
            GetConsoleMode(handle, &mode) == 0 ||
            (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) {
            continue;
        }
        if (SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) {
            saved.outputs[i] = handle;
            saved.modes[i] = mode;
            saved.modeChanged[i] = true;
        }
    }
    SetConsoleCtrlHandler(EndOnControl, TRUE);
}

ConsoleSession::~ConsoleSession() {
    SetConsoleCtrlHandler(EndOnControl, FALSE);
    std::fflush(stdout);
    std::fflush(stderr);
    RestoreConsole();
}

void RestoreConsole() {
    if (restored.exchange(true)) {
        return;
    }
    if (saved.outputCodePage != 0) {
        SetConsoleOutputCP(saved.outputCodePage);
    }
    for (int i = 0; i < 2; ++i) {
        if (saved.modeChanged[i]) {
            SetConsoleMode(saved.outputs[i], saved.modes[i]);
        }
    }
}
