#pragma once

// What the command asks of the terminal (Linux) or console (Windows) its
// standard streams may be.

#include <string>

// Whether `descriptor` (0, 1 or 2) is a terminal a person reads or types
// at. On Windows only a console counts: the NUL device does not.
bool IsTerminal(int descriptor);

// The width in columns of the terminal that `descriptor` shows on; 80 when
// it cannot be told.
int TerminalColumns(int descriptor);

// `text` (UTF-8) cut to at most `columns` display columns: a wide (CJK)
// character takes two, a combining mark none, and a byte that is no
// character one.
std::string FitColumns(const std::string& text, int columns);
