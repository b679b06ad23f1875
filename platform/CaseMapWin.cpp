#include <windows.h>

#include "platform/CaseMap.h"

namespace {

bool IsSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
}

}  // namespace

char16_t LowerCaseUnit(char16_t unit) {
    if (IsSurrogate(unit) || unit == 0) {
        return unit;
    }
    wchar_t mapped = static_cast<wchar_t>(unit);
    CharLowerBuffW(&mapped, 1);
    return static_cast<char16_t>(mapped);
}

char16_t UpperCaseUnit(char16_t unit) {
    if (IsSurrogate(unit) || unit == 0) {
        return unit;
    }
    wchar_t mapped = static_cast<wchar_t>(unit);
    CharUpperBuffW(&mapped, 1);
    return static_cast<char16_t>(mapped);
}
