/*
 * Encodes tar header fields in place: numbers as octal text or base-256, and the checksum, which
 * has to be set after the other fields.
 */
#include "TarFields.h"

#include <cstdio>
#include <cstring>

namespace tarfields {

void PutNumber(char* field, std::size_t width, std::int64_t value) {
    const int digits = static_cast<int>(width) - 1;
    // Twelve bytes leave 11 octal digits, so values below 8589934592 (2^33) fit; testing for 21
    // digits first avoids shifting into the sign bit.
    const bool fitsOctal =
        value >= 0 && (digits >= 21 || value < (std::int64_t{1} << (3 * digits)));
    if (fitsOctal) {
        std::snprintf(field, width, "%0*llo", digits, static_cast<unsigned long long>(value));
        return;
    }
    // Base-256: a marker byte, then the two's complement value big-endian.
    auto bits = static_cast<std::uint64_t>(value);
    for (std::size_t i = width; i-- > 1;) {
        field[i] = static_cast<char>(bits & 0xff);
        bits = value < 0 ? (bits >> 8) | (std::uint64_t{0xff} << 56) : bits >> 8;
    }
    field[0] = static_cast<char>(value < 0 ? 0xff : 0x80);
}

void SetChecksum(char* block) {
    // The sum counts the checksum field itself as eight spaces.
    std::memset(block + kChecksum, ' ', 8);
    unsigned sum = 0;
    for (std::size_t i = 0; i < kBlockSize; ++i) {
        sum += static_cast<unsigned char>(block[i]);
    }
    std::snprintf(block + kChecksum, 7, "%06o", sum);
    block[kChecksum + 6] = '\0';
    block[kChecksum + 7] = ' ';
}

}  // namespace tarfields
