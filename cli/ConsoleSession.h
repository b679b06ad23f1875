#pragma once

// Windows only: the console dravik.exe writes to, for the life of the
// program. Its output code page is UTF-8 (so Chinese names show as they
// are) and it takes the escape codes the progress bar uses; both are put
// back as they were at the end, also when Ctrl-C or closing the console ends
// the program outside an extraction (then with status 130 or 143, as a
// signal gives on Linux). Redirected output gets the UTF-8 bytes untouched.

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
