#pragma once

// std::wstring as the dialog's text on Windows, where wchar_t is a UTF-16
// code unit: the job's and the log's text type, and what every wide Win32
// call takes.

#include <string>
#include <string_view>

#include "app/WideText.h"
#include "platform/TextConvert.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "wchar_t holds UTF-16 only on Windows");

template <>
struct WideText<std::wstring> {
    static std::wstring From(std::u16string_view text) {
        return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
    }
    static std::u16string_view View(const std::wstring& text) {
        return {reinterpret_cast<const char16_t*>(text.data()), text.size()};
    }
};

// UTF-8 to the wide text Win32 takes, and back.
inline std::wstring WideFromUtf8(std::string_view utf8) {
    return WideText<std::wstring>::From(Utf8ToUtf16(utf8));
}

inline std::string Utf8FromWide(std::wstring_view wide) {
    return Utf16ToUtf8({reinterpret_cast<const char16_t*>(wide.data()), wide.size()});
}
