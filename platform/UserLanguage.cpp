#include "platform/UserLanguage.h"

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
    return UserLanguageFrom(std::getenv("LANGUAGE"), std::getenv("LC_ALL"),
                            std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}
