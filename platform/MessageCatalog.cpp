#include "platform/MessageCatalog.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace {

constexpr std::uint32_t kMagic = 0x950412de;
constexpr std::uint32_t kSwappedMagic = 0xde120495;
constexpr std::size_t kHeaderSize = 28;  // magic, revision, count, two table offsets, hash table

class Reader {
public:
    Reader(const std::vector<char>& data, bool bigEndian) : data(data), bigEndian(bigEndian) {}

    // The 32-bit word at `at`; empty past the end.
    std::optional<std::uint32_t> Word(std::uint64_t at) const {
        if (at > data.size() || data.size() - at < 4) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const auto byte = static_cast<unsigned char>(data[at + (bigEndian ? i : 3 - i)]);
            value = (value << 8) | byte;
        }
        return value;
    }

    // The string of a table's entry `index` (length, then offset): its
    // offset when it lies inside the data and ends in a NUL.
    std::optional<std::uint32_t> String(std::uint32_t table, std::uint32_t index,
                                        std::uint32_t& length) const {
        const std::uint64_t at = std::uint64_t{table} + std::uint64_t{index} * 8;
        const std::optional<std::uint32_t> size = Word(at);
        const std::optional<std::uint32_t> offset = Word(at + 4);
        if (!size || !offset) {
            return std::nullopt;
        }
        const std::uint64_t end = std::uint64_t{*offset} + *size;
        if (end >= data.size() || data[end] != '\0') {
            return std::nullopt;
        }
        length = *size;
        return offset;
    }

private:
    const std::vector<char>& data;
    bool bigEndian;
};

std::optional<std::vector<char>> ReadFile(const std::filesystem::path& file) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size > MessageCatalog::kMaxFileSize) {
        return std::nullopt;
    }
    // libstdc++ opens a wide path with _wfopen on Windows.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::vector<char> bytes(static_cast<std::size_t>(size));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (static_cast<std::uintmax_t>(in.gcount()) != size || in.peek() != EOF) {
        return std::nullopt;  // changed while read
    }
    return bytes;
}

}  // namespace

std::optional<MessageCatalog> MessageCatalog::Load(const std::filesystem::path& file) {
    std::optional<std::vector<char>> bytes = ReadFile(file);
    if (!bytes) {
        return std::nullopt;
    }
    return Parse(std::move(*bytes));
}

std::optional<MessageCatalog> MessageCatalog::Parse(std::vector<char> bytes) {
    if (bytes.size() < kHeaderSize) {
        return std::nullopt;
    }
    const std::optional<std::uint32_t> magic = Reader(bytes, false).Word(0);
    if (magic != kMagic && magic != kSwappedMagic) {
        return std::nullopt;
    }
    const Reader reader(bytes, magic == kSwappedMagic);
    const std::uint32_t revision = *reader.Word(4);
    const std::uint32_t count = *reader.Word(8);
    const std::uint32_t originals = *reader.Word(12);
    const std::uint32_t translated = *reader.Word(16);
    // Major revisions 0 and 1 share this layout.
    if ((revision >> 16) > 1 || std::uint64_t{count} * 8 > bytes.size()) {
        return std::nullopt;
    }

    MessageCatalog catalog;
    catalog.translations.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t originalLength = 0;
        std::uint32_t translationLength = 0;
        const std::optional<std::uint32_t> original = reader.String(originals, i, originalLength);
        const std::optional<std::uint32_t> translation =
            reader.String(translated, i, translationLength);
        if (!original || !translation) {
            return std::nullopt;
        }
        // A plural entry holds "singular\0plural": the singular is the key.
        const char* text = bytes.data() + *original;
        const std::size_t keyLength =
            static_cast<std::size_t>(std::find(text, text + originalLength, '\0') - text);
        catalog.translations.emplace(std::string(text, keyLength), *translation);
    }
    catalog.data = std::move(bytes);
    return catalog;
}

const char* MessageCatalog::Find(std::string_view context, std::string_view english) const {
    std::string key;
    if (!context.empty()) {
        key.reserve(context.size() + 1 + english.size());
        key.append(context);
        key += '\x04';
    }
    key.append(english);
    const auto found = translations.find(key);
    return found == translations.end() ? nullptr : data.data() + found->second;
}
