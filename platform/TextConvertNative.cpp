#include <cwchar>

#include "platform/TextConvert.h"

namespace {

void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
        return;
    }
    const char32_t v = cp - 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
}

}  // namespace

std::optional<std::u16string> NativeToUtf16(std::string_view native) {
    static_assert(sizeof(wchar_t) == 4, "wchar_t is expected to hold UTF-32");
    std::u16string out;
    out.reserve(native.size());
    std::mbstate_t state{};
    while (!native.empty()) {
        wchar_t wc = 0;
        std::size_t used = std::mbrtowc(&wc, native.data(), native.size(), &state);
        if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2)) {
            return std::nullopt;  // invalid, or cut off in the middle of a character
        }
        if (used == 0) {
            used = 1;  // an embedded NUL byte, stored as wc == 0
        }
        const auto cp = static_cast<char32_t>(wc);
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return std::nullopt;
        }
        AppendUtf16(out, cp);
        native.remove_prefix(used);
    }
    if (std::mbsinit(&state) == 0) {
        return std::nullopt;
    }
    return out;
}

std::u16string WideToUtf16(std::wstring_view wide) {
    std::u16string out;
    out.reserve(wide.size());
    for (const wchar_t c : wide) {
        const auto cp = static_cast<char32_t>(c);
        AppendUtf16(out, cp > 0x10FFFF ? char32_t{0xFFFD} : cp);
    }
    return out;
}
