#pragma once

// TarHeaderNames: the names of a tar entry as the archive's own bytes.
//
// libarchive hands out names converted: a pax name (UTF-8) is composed to
// NFC, and on Windows every name is, so that two names which differ only in
// composition would become one. The reader therefore shows this class every
// block it hands to the library. It keeps the bytes from where the next
// entry's headers may begin (the data of a file goes by without being kept)
// and reads the names again from the headers at the place the library says
// the entry begins: ustar name and prefix, GNU long names ('L', 'K') and pax
// path and linkpath, the first of a header chain winning as it does in the
// library.
//
// When the bytes there are no chain of sound tar headers (another format, a
// chain longer than what is kept), there are no names, and the caller keeps
// the library's.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct TarNames {
    std::string path;  // the entry's name
    std::string link;  // a link's target; empty when the entry has none
    // The names are UTF-8 by the format (pax without hdrcharset=BINARY);
    // otherwise they are bytes in no stated encoding.
    bool utf8 = false;
};

class TarHeaderNames {
public:
    // Before the block shown last becomes invalid: keeps what of it may be
    // needed.
    void LetGo();
    // `block` follows the blocks shown before it in the archive's bytes.
    void Show(std::string_view block);

    // The names of the entry whose headers begin at `position` (an offset in
    // the blocks shown). Entries are asked for in order.
    std::optional<TarNames> NamesAt(std::int64_t position);

    // Kept at most, from before the block shown last: a header chain
    // beginning further back has no names here.
    static constexpr std::size_t kKeptBytes = 4u << 20;

private:
    // Copies `size` bytes at `position`; false when they are not all here.
    bool Copy(std::int64_t position, std::size_t size, std::string& into) const;
    void Keep(std::int64_t from);

    std::string kept;  // bytes from `keptStart` on, of blocks let go
    std::int64_t keptStart = 0;
    std::string_view current;  // the block the library holds
    std::int64_t currentStart = 0;
    // No entry's headers begin before this.
    std::int64_t floor = 0;
    std::string header;  // scratch for one header and one extended header
    std::string extended;
};
