#pragma once

// Writing UTF-8 text to a stream, for Output. On Linux the bytes go as they
// are; on Windows a console gets the text as UTF-16 (StreamTextWin.cpp).

#include <cstdio>
#include <string_view>

void WriteStreamText(std::FILE* stream, std::string_view text);
