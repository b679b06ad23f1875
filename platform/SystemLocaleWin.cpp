#include <windows.h>

#include "platform/TextConvert.h"
#include "platform/UserLanguage.h"

// The language the user chose for Windows' own texts ("zh-CN" for Chinese
// (Simplified, China)), in gettext's form.
std::string SystemLocaleName() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    const LCID language = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
    if (LCIDToLocaleName(language, name, LOCALE_NAME_MAX_LENGTH, 0) == 0 &&
        GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) == 0) {
        return std::string();
    }
    const std::u16string text(name, name + wcslen(name));
    return LocaleNameToGettext(Utf16ToUtf8(text));
}
