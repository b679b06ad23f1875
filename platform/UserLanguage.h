#pragma once

// The language the user reads, from the environment in gettext's order:
// LANGUAGE (its first entry, and only when a locale is set at all), then
// LC_ALL, LC_MESSAGES and LANG. "zh_CN" for zh_CN.UTF-8; empty for the C
// and POSIX locales and when nothing is set, which means English.

#include <string>

std::string UserLanguage();

// The same from given values (a null pointer: the variable is not set).
std::string UserLanguageFrom(const char* language, const char* lcAll, const char* lcMessages,
                             const char* lang);
