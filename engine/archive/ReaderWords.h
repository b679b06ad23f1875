#pragma once

// The archive library's error texts are written for its own developers
// ("Truncated input file (needed 509 bytes, only 0 available)", names of its
// functions). This turns them into one of a few plain sentences for the
// people reading dravik's and the dialog's messages.

#include <string>

std::string PlainReaderWords(const char* libraryText);
