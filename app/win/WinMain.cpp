// qelvor.exe: the Dravik dialog on Windows.
//
//   qelvor.exe [BACKUP [OUTDIR]]

#include <windows.h>

#include <cstdlib>

#include "app/win/CqelvorApp.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    CqelvorApp app(instance);
    // Returns once every job it started has ended and its thread is joined.
    app.InitInstance();
    return EXIT_SUCCESS;
}
