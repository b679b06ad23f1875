#pragma once

// Field encoding shared by the hand-made tar headers and by the patches that
// TarBuilder applies to the GNU headers libarchive writes.

#include <cstddef>
#include <cstdint>

namespace tarfields {

constexpr std::size_t kBlockSize = 512;

// Offsets within a header block.
constexpr std::size_t kName = 0, kMode = 100, kUid = 108, kGid = 116, kSize = 124, kMtime = 136,
                      kChecksum = 148, kTypeflag = 156, kMagic = 257, kVersion = 263,
                      kDevMajor = 329, kDevMinor = 337, kPrefix = 345;
// GNU header fields that overlay the ustar prefix.
constexpr std::size_t kGnuAtime = 345, kGnuSparse = 386, kGnuIsExtended = 482, kGnuRealSize = 483;
// Sparse map slots: four in the header, 21 in each extension block.
constexpr std::size_t kSparseSlotSize = 24, kHeaderSlots = 4, kExtensionSlots = 21,
                      kExtensionIsExtended = 504;

// Writes `value` as zero-padded octal with a NUL terminator; values that do
// not fit (or are negative) use the base-256 form that GNU tar and libarchive read.
void PutNumber(char* field, std::size_t width, std::int64_t value);
// Fills in the header checksum of a 512-byte block.
void SetChecksum(char* block);

}  // namespace tarfields
