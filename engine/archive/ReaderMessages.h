#pragma once

// The archive library's error texts are written for its own developers
// ("Truncated input file (needed 509 bytes, only 0 available)", names of its
// functions). This turns them into one of a few plain sentences for the
// people reading dravik's and the dialog's messages.

#include <string>

std::string PlainReaderError(const char* libraryText);

// The same for a warning about an entry's header, which is no damage: empty
// when it says only that a name or owner could not be converted to the
// locale's encoding.
std::string PlainHeaderWarning(const char* libraryText);
