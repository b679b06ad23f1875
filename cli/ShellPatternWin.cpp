#include <cstddef>
#include <string_view>
#include <vector>

#include "cli/ShellPattern.h"

// Windows has no fnmatch: the same rules, over the characters of UTF-8 text
// (a byte that begins no character stands for itself alone).

namespace {

// Bytes that are no UTF-8 get values past the last character.
constexpr char32_t kStrayByte = 0x110000;

std::u32string Characters(std::string_view text) {
    std::u32string out;
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        std::size_t length = lead < 0x80             ? 1
                             : (lead & 0xE0) == 0xC0 ? 2
                             : (lead & 0xF0) == 0xE0 ? 3
                             : (lead & 0xF8) == 0xF0 ? 4
                                                     : 0;
        char32_t value = length == 1   ? lead
                         : length == 2 ? lead & 0x1F
                         : length == 3 ? lead & 0x0F
                                       : lead & 0x07;
        bool good = length > 0 && text.size() - at >= length;
        for (std::size_t i = 1; good && i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            good = (next & 0xC0) == 0x80;
            value = (value << 6) | (next & 0x3F);
        }
        constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        good = good && value >= kLeast[length] && value <= 0x10FFFF &&
               !(value >= 0xD800 && value <= 0xDFFF);
        if (!good) {
            out.push_back(kStrayByte + lead);
            ++at;
            continue;
        }
        out.push_back(value);
        at += length;
    }
    return out;
}

bool InClass(std::u32string_view name, char32_t c) {
    const bool ascii = c < 0x80;
    const auto is = [&](std::u32string_view wanted) { return name == wanted; };
    if (is(U"alpha"))
        return ascii && ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    if (is(U"digit"))
        return c >= '0' && c <= '9';
    if (is(U"alnum"))
        return InClass(U"alpha", c) || InClass(U"digit", c);
    if (is(U"upper"))
        return c >= 'A' && c <= 'Z';
    if (is(U"lower"))
        return c >= 'a' && c <= 'z';
    if (is(U"space"))
        return c == ' ' || (c >= '\t' && c <= '\r');
    if (is(U"blank"))
        return c == ' ' || c == '\t';
    if (is(U"punct"))
        return ascii && c > ' ' && c < 0x7F && !InClass(U"alnum", c);
    if (is(U"xdigit"))
        return InClass(U"digit", c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
    if (is(U"cntrl"))
        return c < ' ' || c == 0x7F;
    if (is(U"print"))
        return c >= ' ' && c != 0x7F && c < kStrayByte;
    if (is(U"graph"))
        return c > ' ' && c != 0x7F && c < kStrayByte;
    return false;
}

// The set at pattern[at] (just past "["): whether `c` is in it, and where
// the pattern goes on. False in `valid` when the set has no closing "]",
// and "[" is then an ordinary character.
bool MatchSet(const std::u32string& pattern, std::size_t& at, char32_t c, bool& valid) {
    std::size_t i = at;
    bool negated = false;
    if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) {
        negated = true;
        ++i;
    }
    bool found = false;
    bool first = true;
    while (i < pattern.size() && (first || pattern[i] != ']')) {
        first = false;
        if (pattern[i] == '[' && i + 1 < pattern.size() && pattern[i + 1] == ':') {
            const std::size_t end = pattern.find(U":]", i + 2);
            if (end != std::u32string::npos) {
                found =
                    found || InClass(std::u32string_view(pattern).substr(i + 2, end - i - 2), c);
                i = end + 2;
                continue;
            }
        }
        char32_t low = pattern[i];
        if (low == '\\' && i + 1 < pattern.size()) {
            low = pattern[++i];
        }
        ++i;
        char32_t high = low;
        if (i + 1 < pattern.size() && pattern[i] == '-' && pattern[i + 1] != ']') {
            high = pattern[i + 1];
            i += 2;
            if (high == '\\' && i < pattern.size()) {
                high = pattern[i++];
            }
        }
        found = found || (c >= low && c <= high);
    }
    valid = i < pattern.size();
    if (valid) {
        at = i + 1;
    }
    return found != negated;
}

bool Match(const std::u32string& pattern, const std::u32string& text) {
    std::size_t p = 0;
    std::size_t t = 0;
    // Where the last "*" was, and the text it has taken up to, for going back.
    std::size_t starP = std::u32string::npos;
    std::size_t starT = 0;
    while (t < text.size()) {
        if (p < pattern.size()) {
            const char32_t c = pattern[p];
            if (c == '*') {
                starP = ++p;
                starT = t;
                continue;
            }
            if (c == '?') {
                ++p;
                ++t;
                continue;
            }
            if (c == '[') {
                std::size_t next = p + 1;
                bool valid = false;
                const bool in = MatchSet(pattern, next, text[t], valid);
                if (valid) {
                    if (in) {
                        p = next;
                        ++t;
                        continue;
                    }
                } else if (text[t] == '[') {
                    ++p;
                    ++t;
                    continue;
                }
            } else {
                char32_t literal = c;
                std::size_t next = p + 1;
                if (c == '\\' && p + 1 < pattern.size()) {
                    literal = pattern[p + 1];
                    next = p + 2;
                }
                if (literal == text[t]) {
                    p = next;
                    ++t;
                    continue;
                }
            }
        }
        if (starP == std::u32string::npos) {
            return false;
        }
        p = starP;
        t = ++starT;
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

}  // namespace

bool ShellPatternMatches(const std::string& pattern, const std::string& text) {
    return Match(Characters(pattern), Characters(text));
}
