#pragma once

// UiCalls: calls carried out on the user-interface thread (the Win32
// dialog's UiThread). A hidden message-only window made on that thread
// receives each call from another thread as a sent message, so the caller
// waits until the call has run
// (the user-interface thread runs it whenever it takes messages: in the
// dialog's loop, inside a message box, while waiting for jobs to stop). A
// call made on the user-interface thread itself runs at once.
//
// Lives from before the first job starts until after the last has ended.

#include <windows.h>

#include <functional>

#include "app/DialogSurface.h"

class UiCalls final : public UiThread {
public:
    // On the user-interface thread.
    UiCalls();
    ~UiCalls();
    UiCalls(const UiCalls&) = delete;
    UiCalls& operator=(const UiCalls&) = delete;

    // Any thread: runs `call` on the user-interface thread and returns once
    // it has run (or at once, without running it, when the window could not
    // be made).
    void Run(const std::function<void()>& call) const override;

private:
    static LRESULT CALLBACK Receive(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    DWORD uiThread;
    HWND window = nullptr;
};
