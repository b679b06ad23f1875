#pragma once

// The language the user reads, from the environment in gettext's order:
// LANGUAGE (its first entry, and only when a locale is set at all), then
// LC_ALL, LC_MESSAGES and LANG. "zh_CN" for zh_CN.UTF-8; empty for the C
// and POSIX locales and when nothing is set, which means English. When none
// of LC_ALL, LC_MESSAGES and LANG is set, the system's own choice stands in
// for the locale: none on Linux, the user's display language on Windows.

#include <string>
#include <string_view>

std::string UserLanguage();

// The same from given values (a null pointer: the variable is not set).
std::string UserLanguageFrom(const char* language, const char* lcAll, const char* lcMessages,
                             const char* lang);

// The user's display language as a locale name for UserLanguageFrom
// ("zh_CN"); empty where the system has none to give (Linux: the
// environment alone decides, as gettext's does).
std::string SystemLocaleName();

// A Windows locale name in gettext's form: "zh-CN" -> "zh_CN", the script
// left out ("sr-Latn-RS" -> "sr_RS"), "en" -> "en"; empty for an empty or
// neutral ("!x-sys-default-locale", "") name.
std::string LocaleNameToGettext(std::string_view name);
