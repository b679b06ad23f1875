#pragma once

// UTF-8 (what the job speaks) to the QString the Qt dialog shows, and back,
// through the same converter as the rest of the program (a malformed
// sequence becomes one U+FFFD).

#include <QString>
#include <string>
#include <string_view>

#include "platform/TextConvert.h"

inline QString QtFromUtf8(std::string_view utf8) {
    const std::u16string wide = Utf8ToUtf16(utf8);
    return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}

inline std::string Utf8FromQt(const QString& text) {
    return Utf16ToUtf8(
        {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())});
}
