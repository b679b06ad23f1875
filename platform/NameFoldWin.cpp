#include <windows.h>

#include "platform/NameFold.h"

namespace {

std::u16string Normalised(std::u16string_view name, NORM_FORM form) {
    if (name.empty()) {
        return std::u16string();
    }
    const auto* const source = reinterpret_cast<LPCWSTR>(name.data());
    const int length = static_cast<int>(name.size());
    if (IsNormalizedString(form, source, length)) {
        return std::u16string(name);
    }
    // The first answer is an estimate; the call says when it was short.
    int size = NormalizeString(form, source, length, nullptr, 0);
    for (int attempt = 0; attempt < 4 && size > 0; ++attempt) {
        std::u16string result(static_cast<std::size_t>(size), u'\0');
        const int written =
            NormalizeString(form, source, length, reinterpret_cast<LPWSTR>(result.data()), size);
        if (written > 0) {
            result.resize(static_cast<std::size_t>(written));
            return result;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            break;
        }
        size = -written;
    }
    return std::u16string(name);
}

std::u16string LowerCase(std::u16string_view name) {
    if (name.empty()) {
        return std::u16string();
    }
    const auto* const source = reinterpret_cast<LPCWSTR>(name.data());
    const int length = static_cast<int>(name.size());
    const int size = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, source, length, nullptr,
                                   0, nullptr, nullptr, 0);
    if (size <= 0) {
        return std::u16string(name);
    }
    std::u16string result(static_cast<std::size_t>(size), u'\0');
    const int written =
        LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, source, length,
                      reinterpret_cast<LPWSTR>(result.data()), size, nullptr, nullptr, 0);
    if (written <= 0) {
        return std::u16string(name);
    }
    result.resize(static_cast<std::size_t>(written));
    return result;
}

}  // namespace

std::u16string FoldedName(std::u16string_view name) {
    return Normalised(LowerCase(Normalised(name, NormalizationD)), NormalizationD);
}

std::u16string ComposedName(std::u16string_view name) {
    return Normalised(name, NormalizationC);
}

std::u16string DecomposedName(std::u16string_view name) {
    return Normalised(name, NormalizationD);
}
