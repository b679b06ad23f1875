#include "platform/NameFold.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

namespace {

using Normalizer = const UNormalizer2* (*)(UErrorCode*);

std::u16string Normalised(std::u16string_view name, Normalizer instance) {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* const normalizer = instance(&status);
    if (U_FAILURE(status)) {
        return std::u16string(name);
    }
    const auto length = static_cast<int32_t>(name.size());
    if (unorm2_isNormalized(normalizer, name.data(), length, &status) && U_SUCCESS(status)) {
        return std::u16string(name);
    }
    status = U_ZERO_ERROR;
    std::u16string result(name.size() * 2 + 8, u'\0');
    int32_t written = unorm2_normalize(normalizer, name.data(), length, result.data(),
                                       static_cast<int32_t>(result.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        result.resize(static_cast<std::size_t>(written));
        written = unorm2_normalize(normalizer, name.data(), length, result.data(),
                                   static_cast<int32_t>(result.size()), &status);
    }
    if (U_FAILURE(status)) {
        return std::u16string(name);
    }
    result.resize(static_cast<std::size_t>(written));
    return result;
}

std::u16string CaseFolded(std::u16string_view name) {
    UErrorCode status = U_ZERO_ERROR;
    const auto length = static_cast<int32_t>(name.size());
    std::u16string result(name.size() * 3 + 8, u'\0');
    int32_t written = u_strFoldCase(result.data(), static_cast<int32_t>(result.size()), name.data(),
                                    length, U_FOLD_CASE_DEFAULT, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        result.resize(static_cast<std::size_t>(written));
        written = u_strFoldCase(result.data(), static_cast<int32_t>(result.size()), name.data(),
                                length, U_FOLD_CASE_DEFAULT, &status);
    }
    if (U_FAILURE(status)) {
        return std::u16string(name);
    }
    result.resize(static_cast<std::size_t>(written));
    return result;
}

}  // namespace

std::u16string FoldedName(std::u16string_view name) {
    // Folding case can undo a decomposition ("\u0130" folds to "i\u0307"):
    // decomposed before and after.
    return Normalised(CaseFolded(Normalised(name, unorm2_getNFDInstance)), unorm2_getNFDInstance);
}

std::u16string ComposedName(std::u16string_view name) {
    return Normalised(name, unorm2_getNFCInstance);
}

std::u16string DecomposedName(std::u16string_view name) {
    return Normalised(name, unorm2_getNFDInstance);
}
