#include "engine/archive/TarHeaderNames.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kRecord = 512;
// A chain of more special headers than this is refused by the library too.
constexpr int kMostHeaders = 32;
// Extended headers larger than this are not read here.
constexpr std::uint64_t kMostExtended = 1u << 20;
// Sizes beyond this are no size a file can have: the headers are not read.
constexpr std::uint64_t kMostSize = std::uint64_t{1} << 60;

std::int64_t Padded(std::uint64_t size) {
    return static_cast<std::int64_t>((size + kRecord - 1) / kRecord * kRecord);
}

// A NUL-terminated field of at most `width` bytes.
std::string_view Field(const std::string& header, std::size_t at, std::size_t width) {
    const std::string_view field(header.data() + at, width);
    return field.substr(0, field.find('\0'));
}

// An octal number field (spaces and NULs around it), or base-256 when its
// first byte has the high bit set.
std::optional<std::uint64_t> Number(const std::string& header, std::size_t at, std::size_t width) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(header.data() + at);
    if ((bytes[0] & 0x80) != 0) {
        if ((bytes[0] & 0x40) != 0) {
            return std::nullopt;  // negative
        }
        std::uint64_t value = bytes[0] & 0x3f;
        for (std::size_t i = 1; i < width; ++i) {
            if (value > (UINT64_MAX >> 8)) {
                return std::nullopt;
            }
            value = (value << 8) | bytes[i];
        }
        return value;
    }
    std::size_t i = 0;
    while (i < width && (bytes[i] == ' ' || bytes[i] == '\0')) {
        ++i;
    }
    std::uint64_t value = 0;
    for (; i < width && bytes[i] >= '0' && bytes[i] <= '7'; ++i) {
        if (value > (UINT64_MAX >> 3)) {
            return std::nullopt;
        }
        value = (value << 3) | (bytes[i] - '0');
    }
    return value;
}

// The header's checksum, summed as unsigned or (as some writers did) as
// signed bytes, with its own field taken as spaces.
bool ChecksumHolds(const std::string& header) {
    const std::optional<std::uint64_t> stored = Number(header, 148, 8);
    if (!stored) {
        return false;
    }
    std::int64_t unsignedSum = 0;
    std::int64_t signedSum = 0;
    for (std::size_t i = 0; i < kRecord; ++i) {
        const char c = (i >= 148 && i < 156) ? ' ' : header[i];
        unsignedSum += static_cast<unsigned char>(c);
        signedSum += static_cast<signed char>(c);
    }
    return static_cast<std::int64_t>(*stored) == unsignedSum ||
           static_cast<std::int64_t>(*stored) == signedSum;
}

struct Extended {
    std::optional<std::string> path;
    std::optional<std::string> link;
    std::optional<std::uint64_t> size;
    bool binary = false;
};

// The records of a pax extended header ("LENGTH KEY=VALUE\n"); nullopt when
// one is malformed (the library then takes none of its names either).
std::optional<Extended> Records(std::string_view body) {
    Extended result;
    std::optional<std::string> path;
    std::optional<std::string> sparseName;
    while (!body.empty()) {
        std::size_t length = 0;
        std::size_t digits = 0;
        while (digits < body.size() && body[digits] >= '0' && body[digits] <= '9') {
            length = length * 10 + static_cast<std::size_t>(body[digits] - '0');
            if (length > 999999) {
                return std::nullopt;
            }
            ++digits;
        }
        if (digits == 0 || digits >= body.size() || body[digits] != ' ' || length > body.size() ||
            length <= digits + 1 || body[length - 1] != '\n') {
            return std::nullopt;
        }
        const std::string_view record = body.substr(digits + 1, length - digits - 2);
        const std::size_t equals = record.find('=');
        if (equals == std::string_view::npos || equals == 0) {
            return std::nullopt;
        }
        const std::string_view key = record.substr(0, equals);
        std::string_view value = record.substr(equals + 1);
        const std::string_view text = value.substr(0, value.find('\0'));
        if (key == "path") {
            path = std::string(text);
        } else if (key == "linkpath") {
            result.link = std::string(text);
        } else if (key == "GNU.sparse.name") {
            sparseName = std::string(text);
        } else if (key == "hdrcharset") {
            result.binary = text == "BINARY";
        } else if (key == "size") {
            // A size that is not a plain number is left to the library.
            std::uint64_t size = 0;
            bool number = !text.empty() && text.size() < 19;
            for (const char c : text) {
                number = number && c >= '0' && c <= '9';
                size = number ? size * 10 + static_cast<std::uint64_t>(c - '0') : 0;
            }
            if (number) {
                result.size = size;
            }
        }
        body.remove_prefix(length);
    }
    // A sparse file's real name is under its own key; "path" is made up.
    result.path = sparseName && !sparseName->empty() ? sparseName : path;
    if (result.path && result.path->empty()) {
        result.path.reset();
    }
    if (result.link && result.link->empty()) {
        result.link.reset();
    }
    return result;
}

// The name a final header holds itself: ustar joins prefix and name, GNU
// and old tar have the name alone.
std::string HeaderName(const std::string& header) {
    const std::string_view name = Field(header, 0, 100);
    if (std::memcmp(header.data() + 257, "ustar  \0", 8) == 0 ||
        std::memcmp(header.data() + 257, "ustar", 5) != 0) {
        return std::string(name);
    }
    const std::string_view prefix = Field(header, 345, 155);
    if (prefix.empty()) {
        return std::string(name);
    }
    std::string joined(prefix);
    if (joined.back() != '/') {
        joined.push_back('/');
    }
    joined.append(name);
    return joined;
}

}  // namespace

void TarHeaderNames::LetGo() {
    Keep(std::max(floor, currentStart));
    currentStart += static_cast<std::int64_t>(current.size());
    current = std::string_view();
}

void TarHeaderNames::Show(std::string_view block) {
    current = block;
}

void TarHeaderNames::Keep(std::int64_t from) {
    // Nothing before the floor is needed.
    const std::int64_t keptEnd = keptStart + static_cast<std::int64_t>(kept.size());
    if (floor >= keptEnd) {
        kept.clear();
    } else if (floor > keptStart) {
        kept.erase(0, static_cast<std::size_t>(floor - keptStart));
        keptStart = floor;
    }
    // The block let go is kept from `from` on, after what is kept already;
    // past the limit, what was kept before it goes (the headers of one
    // entry are never that long).
    const std::int64_t end = currentStart + static_cast<std::int64_t>(current.size());
    if (from >= end) {
        return;
    }
    const std::string_view tail = current.substr(static_cast<std::size_t>(from - currentStart));
    if (!kept.empty() && keptStart + static_cast<std::int64_t>(kept.size()) == from &&
        kept.size() + tail.size() <= kKeptBytes) {
        kept.append(tail);
        return;
    }
    kept.assign(tail);
    keptStart = from;
}

bool TarHeaderNames::Copy(std::int64_t position, std::size_t size, std::string& into) const {
    into.clear();
    const std::int64_t end = position + static_cast<std::int64_t>(size);
    const std::int64_t keptEnd = keptStart + static_cast<std::int64_t>(kept.size());
    const std::int64_t currentEnd = currentStart + static_cast<std::int64_t>(current.size());
    if (position < keptStart || end > currentEnd) {
        return false;
    }
    if (position < keptEnd) {
        if (keptEnd != currentStart && end > keptEnd) {
            return false;  // a gap between what is kept and the current block
        }
        const std::int64_t upTo = std::min(end, keptEnd);
        into.append(kept, static_cast<std::size_t>(position - keptStart),
                    static_cast<std::size_t>(upTo - position));
        position = upTo;
    }
    if (position < end) {
        if (position < currentStart) {
            return false;
        }
        into.append(current.substr(static_cast<std::size_t>(position - currentStart),
                                   static_cast<std::size_t>(end - position)));
    }
    return true;
}

std::optional<TarNames> TarHeaderNames::NamesAt(std::int64_t position) {
    // Until the names are read, the next headers may begin just after these.
    floor = std::max(floor, position + static_cast<std::int64_t>(kRecord));
    std::optional<std::string> path;
    std::optional<std::string> link;
    bool utf8 = false;
    std::optional<std::uint64_t> extendedSize;
    std::int64_t at = position;
    for (int count = 0; count < kMostHeaders; ++count) {
        if (!Copy(at, kRecord, header) || !ChecksumHolds(header)) {
            return std::nullopt;
        }
        const char type = header[156];
        const std::optional<std::uint64_t> size = Number(header, 124, 12);
        if (!size || *size > kMostSize) {
            return std::nullopt;
        }
        const std::int64_t body = at + static_cast<std::int64_t>(kRecord);
        switch (type) {
            case 'x':
            case 'X': {
                if (*size > kMostExtended || !Copy(body, *size, extended)) {
                    return std::nullopt;
                }
                const std::optional<Extended> records = Records(extended);
                if (!records) {
                    return std::nullopt;
                }
                if (!path && records->path) {
                    path = records->path;
                    utf8 = !records->binary;
                }
                if (!link && records->link) {
                    link = records->link;
                }
                if (records->size && *records->size <= kMostSize) {
                    extendedSize = records->size;
                }
                break;
            }
            case 'L':
            case 'K': {
                if (*size > kMostExtended || !Copy(body, *size, extended)) {
                    return std::nullopt;
                }
                std::string name = extended.substr(0, extended.find('\0'));
                std::optional<std::string>& into = type == 'L' ? path : link;
                if (!into) {
                    into = std::move(name);
                }
                break;
            }
            case 'g':
                break;  // global fields: no names of this entry
            case 'A':
            case 'V':
                return std::nullopt;  // headers whose names are not read here
            default: {
                TarNames names;
                names.utf8 = path.has_value() && utf8;
                names.path = path ? std::move(*path) : HeaderName(header);
                names.link = link ? std::move(*link) : std::string(Field(header, 157, 100));
                // The data of a regular file follows; other types may hold
                // data the library reads or not, so the next headers are
                // looked for right after these.
                const bool regular = type == '0' || type == '\0' || type == '7';
                floor = body + (regular ? Padded(extendedSize.value_or(*size)) : 0);
                return names;
            }
        }
        at = body + Padded(*size);
        floor = std::max(floor, at);
    }
    return std::nullopt;
}
