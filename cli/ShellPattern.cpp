#include "cli/ShellPattern.h"

#include <fnmatch.h>

// The C library's matcher, in the locale's encoding.
bool ShellPatternMatches(const std::string& pattern, const std::string& text) {
    return fnmatch(pattern.c_str(), text.c_str(), 0) == 0;
}
