#pragma once

// QString as the text of the job and its log lines: UTF-16 and implicitly
// shared, so a queued line costs a reference, not a copy.

#include <QString>
#include <string_view>

#include "app/WideText.h"

template <>
struct WideText<QString> {
    static QString From(std::u16string_view text) {
        return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    }
    static std::u16string_view View(const QString& text) {
        return {reinterpret_cast<const char16_t*>(text.utf16()),
                static_cast<std::size_t>(text.size())};
    }
};
