#pragma once

// Shell patterns as tar matches member names: `*` any run of characters
// ("/" included), `?` one character, `[...]` one of a set (`[!...]` or
// `[^...]` none of it; ranges and classes such as [:digit:]), `\` takes the
// next character literally. Characters are UTF-8.

#include <string>

bool ShellPatternMatches(const std::string& pattern, const std::string& text);
