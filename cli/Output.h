#pragma once

// Writing dravik's UTF-8 text to standard output or error. On Linux the
// bytes go as they are. On Windows a console is written in UTF-16
// (WriteConsoleW), so every character shows whatever the console's code
// page; redirected output gets the UTF-8 bytes.

#include <cstdio>
#include <string_view>

void WriteText(std::FILE* stream, std::string_view text);

// `text` and a line end.
void WriteLine(std::FILE* stream, std::string_view text);
