#pragma once

// Windows only: the console dravik.exe writes to, for the life of the
// program. It takes the escape codes the progress bar uses, and is put back
// as it was at the end, also when Ctrl-C or closing the console ends the
// program outside an extraction (then with status 130 or 143, as a signal
// gives on Linux). Text reaches it as UTF-16 (cli/Output), so its code page
// is left alone.

class ConsoleSession {
public:
    ConsoleSession();
    ~ConsoleSession();
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;
};

// Puts the console back as it was before the session (once; safe from a
// console control handler).
void RestoreConsole();
