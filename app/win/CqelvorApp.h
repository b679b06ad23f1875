#pragma once

// CqelvorApp: the application object of qelvor.exe (the Qt dialog's
// CqelvorApp, written against Win32 alone). It sets up the common controls
// and COM for the file choosers, speaks the user's language (the .mo beside
// the program), shows the Dravik dialog modally, with the fields filled
// from `qelvor.exe FILE [FOLDER]`, and ends when the dialog closes.

#include <windows.h>

#include "app/MoTextCatalog.h"
#include "app/win/UiCalls.h"

class CqelvorApp {
public:
    explicit CqelvorApp(HINSTANCE instance);

    // Shows the dialog until it is closed, then stops any job still running
    // and waits for it. Always false: there is nothing left to run once the
    // dialog is gone.
    bool InitInstance();

private:
    // COM for the file choosers, on this thread for as long as the object
    // lives.
    class ComApartment {
    public:
        ComApartment();
        ~ComApartment();
        ComApartment(const ComApartment&) = delete;
        ComApartment& operator=(const ComApartment&) = delete;

    private:
        bool initialised;
    };

    const HINSTANCE instance;
    const ComApartment com;
    const MoTextCatalog catalog;
    const UiCalls calls;
};
