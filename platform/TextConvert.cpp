#include "platform/TextConvert.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
        return;
    }
    const char32_t v = cp - 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// How a lead byte starts a sequence: its total length, the bits it carries
// and the range allowed for the second byte. The narrowed second-byte ranges
// are what exclude overlong forms, surrogates and values above U+10FFFF.
struct LeadInfo {
    int length;  // 0 for a byte that cannot start a sequence
    char32_t bits;
    unsigned char secondLow;
    unsigned char secondHigh;
};

LeadInfo ClassifyLead(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return {2, lead & 0x1Fu, 0x80, 0xBF};
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
        return {3, lead & 0x0Fu, low, high};
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
        return {4, lead & 0x07u, low, high};
    }
    return {0, 0, 0, 0};
}

// Decodes one sequence at the start of `in`. Returns the code point (U+FFFD
// for an ill-formed sequence) and sets `used` to the bytes consumed: the whole
// sequence, or the maximal ill-formed subpart (at least one byte).
char32_t DecodeOne(std::string_view in, std::size_t& used) {
    const auto lead = static_cast<unsigned char>(in[0]);
    used = 1;
    if (lead < 0x80) {
        return lead;
    }
    const LeadInfo info = ClassifyLead(lead);
    if (info.length == 0) {
        return kReplacement;
    }
    char32_t cp = info.bits;
    for (int i = 1; i < info.length; ++i) {
        if (used >= in.size()) {
            return kReplacement;
        }
        const auto byte = static_cast<unsigned char>(in[used]);
        const bool ok =
            i == 1 ? (byte >= info.secondLow && byte <= info.secondHigh) : IsContinuation(byte);
        if (!ok) {
            return kReplacement;
        }
        cp = (cp << 6) | (byte & 0x3Fu);
        ++used;
    }
    return cp;
}

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        std::size_t used = 0;
        AppendUtf16(out, DecodeOne(utf8, used));
        utf8.remove_prefix(used);
    }
    return out;
}

std::size_t Utf8SequenceLength(std::string_view utf8) {
    if (utf8.empty()) {
        return 0;
    }
    std::size_t used = 0;
    const char32_t cp = DecodeOne(utf8, used);
    // U+FFFD itself is well-formed; an ill-formed part decodes to it too.
    if (cp == kReplacement && utf8.substr(0, used) != "\xEF\xBF\xBD") {
        return 0;
    }
    return used;
}

bool IsUtf8(std::string_view text) {
    while (!text.empty()) {
        if (static_cast<unsigned char>(text[0]) < 0x80) {
            text.remove_prefix(1);
            continue;
        }
        const std::size_t length = Utf8SequenceLength(text);
        if (length == 0) {
            return false;
        }
        text.remove_prefix(length);
    }
    return true;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t unit = utf16[i];
        char32_t cp = unit;
        if (IsHighSurrogate(unit) && i + 1 < utf16.size() && IsLowSurrogate(utf16[i + 1])) {
            cp = 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (char32_t{utf16[i + 1]} - 0xDC00);
            ++i;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            cp = kReplacement;
        }
        AppendUtf8(out, cp);
    }
    return out;
}
