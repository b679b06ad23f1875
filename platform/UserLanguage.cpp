#include "platform/UserLanguage.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

namespace {

bool IsSet(const char* value) {
    return value != nullptr && *value != '\0';
}

// "zh_CN.UTF-8@mod" -> "zh_CN"; "C", "C.UTF-8" and "POSIX" -> "".
std::string LanguageOf(std::string_view locale) {
    locale = locale.substr(0, locale.find_first_of(".@:"));
    if (locale == "C" || locale == "POSIX") {
        return std::string();
    }
    return std::string(locale);
}

}  // namespace

std::string UserLanguageFrom(const char* language, const char* lcAll, const char* lcMessages,
                             const char* lang) {
    const char* locale = IsSet(lcAll) ? lcAll : IsSet(lcMessages) ? lcMessages : lang;
    const std::string fromLocale = IsSet(locale) ? LanguageOf(locale) : std::string();
    // gettext ignores LANGUAGE when the messages locale is C.
    if (IsSet(language) && !fromLocale.empty()) {
        return LanguageOf(language);
    }
    return fromLocale;
}

std::string UserLanguage() {
    const char* lcAll = std::getenv("LC_ALL");
    const char* lcMessages = std::getenv("LC_MESSAGES");
    const char* lang = std::getenv("LANG");
    std::string system;
    if (!IsSet(lcAll) && !IsSet(lcMessages) && !IsSet(lang)) {
        system = SystemLocaleName();
        lang = system.c_str();
    }
    return UserLanguageFrom(std::getenv("LANGUAGE"), lcAll, lcMessages, lang);
}

std::string LocaleNameToGettext(std::string_view name) {
    std::string language;
    std::string region;
    std::size_t at = 0;
    for (int part = 0; at <= name.size(); ++part) {
        const std::size_t end = std::min(name.find_first_of("-_", at), name.size());
        const std::string_view piece = name.substr(at, end - at);
        if (part == 0) {
            language = piece;
        } else if (region.empty() && piece.size() == 2) {
            region = piece;  // a region; a script has four letters
        }
        at = end + 1;
    }
    for (const char c : language) {
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            return std::string();
        }
    }
    return region.empty() || language.empty() ? language : language + "_" + region;
}
