#include "engine/stream/HexDecode.h"

#include <cstdint>

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

}  // namespace

std::string HexDecode(std::string_view text) {
    std::string result;
    result.reserve(text.size() / 2);
    std::uint8_t accumulator = 0;
    bool high = true;
    for (const char c : text) {
        const int value = HexValue(c);
        if (value < 0) {
            continue;
        }
        accumulator = static_cast<std::uint8_t>(accumulator * 16 + value);
        if (!high) {
            result.push_back(static_cast<char>(accumulator));
            accumulator = 0;
        }
        high = !high;
    }
    return result;
}
