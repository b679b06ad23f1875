/*
 * Supplies the English fallback for texts shown to the user and fills their placeholders. The base
 * catalog returns the key itself; its plural form picks by count and puts the number in through
 * WithCount. FillIn handles numbered arguments separately, in a single pass.
 */
#include "engine/TextCatalog.h"

#include <vector>

std::string TextCatalog::Translate(const char* /*context*/, const char* english) const {
    return english;
}

std::string TextCatalog::TranslatePlural(const char* /*context*/, const char* singular,
                                         const char* plural, std::int64_t count) const {
    return WithCount(count == 1 ? singular : plural, count);
}

std::string WithCount(std::string_view text, std::int64_t count) {
    const std::string number = std::to_string(count);
    std::string out;
    out.reserve(text.size() + number.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += number;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

const TextCatalog& EnglishCatalog() {
    static const TextCatalog english;
    return english;
}

std::string FillIn(std::string_view text, std::initializer_list<std::string_view> args) {
    const std::vector<std::string_view> values(args);
    std::string out;
    out.reserve(text.size() + 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A "%" at the very end has no partner to read, so it is copied.
        if (c != '%' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const char next = text[i + 1];
        if (next == '%') {
            out += '%';
            ++i;
        } else if (next >= '1' && next <= '9' &&
                   static_cast<std::size_t>(next - '1') < values.size()) {
            // With two values, "%2" gives values[1], while "%3" stays in the text. Inserted values
            // are not scanned again, so a path containing "%1" survives.
            out += values[static_cast<std::size_t>(next - '1')];
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}
