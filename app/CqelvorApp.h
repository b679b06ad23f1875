#pragma once

// CqelvorApp: the application object. It names the program, speaks the
// user's language (from the environment, as gettext reads it), shows the
// Dravik dialog modally, with the fields filled from `qelvor FILE [FOLDER]`,
// and ends when the dialog closes.

#include <QApplication>

#include "app/Translations.h"

class CqelvorApp : public QApplication {
public:
    CqelvorApp(int& argc, char** argv);

    // Shows the dialog until it is closed. Always false: there is nothing
    // left to run once the dialog is gone.
    bool InitInstance();

private:
    Translations translations;
};
