#pragma once

// What the job needs of a text type: making it from UTF-16 and reading it as
// UTF-16. Specialised for std::u16string here and for QString by the window
// layer, so that the job and the log queue work with either.

#include <string>
#include <string_view>

template <typename Text>
struct WideText;

template <>
struct WideText<std::u16string> {
    static std::u16string From(std::u16string_view text) { return std::u16string(text); }
    static std::u16string_view View(const std::u16string& text) { return text; }
};
