#include <windows.h>

#include <limits>

#include "platform/TextConvert.h"

std::optional<std::u16string> NativeToUtf16(std::string_view native) {
    if (native.empty()) {
        return std::u16string();
    }
    if (native.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return std::nullopt;
    }
    const int size = static_cast<int>(native.size());
    const int need =
        MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, native.data(), size, nullptr, 0);
    if (need <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(need), L'\0');
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, native.data(), size, wide.data(), need) !=
        need) {
        return std::nullopt;
    }
    return std::u16string(wide.begin(), wide.end());
}

std::u16string WideToUtf16(std::wstring_view wide) {
    static_assert(sizeof(wchar_t) == sizeof(char16_t), "wchar_t is expected to hold UTF-16");
    return std::u16string(wide.begin(), wide.end());
}
