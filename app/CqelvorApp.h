#pragma once

// CqelvorApp: the application object. It names the program, shows the
// Dravik dialog modally and ends when the dialog closes.

#include <QApplication>

class CqelvorApp : public QApplication {
public:
    CqelvorApp(int& argc, char** argv);

    // Shows the dialog until it is closed. Always false: there is nothing
    // left to run once the dialog is gone.
    bool InitInstance();
};
