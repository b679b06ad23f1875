#pragma once

// UTF-8 (what the job speaks) to the wide text every Win32 call takes, and
// back. wchar_t is a UTF-16 code unit on Windows.

#include <string>
#include <string_view>

#include "platform/TextConvert.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "wchar_t holds UTF-16 only on Windows");

inline std::wstring WideFromUtf8(std::string_view utf8) {
    const std::u16string wide = Utf8ToUtf16(utf8);
    return std::wstring(reinterpret_cast<const wchar_t*>(wide.data()), wide.size());
}

inline std::string Utf8FromWide(std::wstring_view wide) {
    return Utf16ToUtf8({reinterpret_cast<const char16_t*>(wide.data()), wide.size()});
}
