#include "platform/CaseMap.h"

#include <cstdint>
#include <cwctype>

namespace {

bool IsSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
}

char16_t Narrowed(std::wint_t mapped, char16_t unit) {
    return static_cast<std::uint32_t>(mapped) <= 0xFFFF ? static_cast<char16_t>(mapped) : unit;
}

}  // namespace

char16_t LowerCaseUnit(char16_t unit) {
    return IsSurrogate(unit) ? unit : Narrowed(std::towlower(static_cast<std::wint_t>(unit)), unit);
}

char16_t UpperCaseUnit(char16_t unit) {
    return IsSurrogate(unit) ? unit : Narrowed(std::towupper(static_cast<std::wint_t>(unit)), unit);
}
