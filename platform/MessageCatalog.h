#pragma once

// MessageCatalog: the translations of a compiled GNU message catalog (.mo),
// read without gettext, for the systems that have none.
//
//   const auto catalog = MessageCatalog::Load(folder / L"dravik.mo");
//   const char* text = catalog ? catalog->Find("outcome", "cannot write %1") : nullptr;
//
// The file is read whole and checked once: every offset and length must lie
// inside it and every string must end in its NUL, so a damaged or hostile
// file is refused, never read past. A context is kept as msgctxt does
// ("context\x04english"); of a plural entry only the singular is looked up
// and its first form given.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class MessageCatalog {
public:
    // Files larger than this are not taken for a catalog.
    static constexpr std::uintmax_t kMaxFileSize = std::uintmax_t{64} << 20;

    // Reads a .mo file; std::nullopt when it is missing or malformed. On
    // Windows the path is opened from its UTF-16 form.
    static std::optional<MessageCatalog> Load(const std::filesystem::path& file);

    // The same from the file's bytes.
    static std::optional<MessageCatalog> Parse(std::vector<char> bytes);

    // The translation of `english` in `context` ("" = no context), or
    // nullptr. Valid while the catalog lives.
    const char* Find(std::string_view context, std::string_view english) const;

private:
    MessageCatalog() = default;

    std::vector<char> data;
    // Original text (context, EOT, english) -> offset of its translation.
    std::unordered_map<std::string, std::uint32_t> translations;
};
