#pragma once

// FPath: a path value held as UTF-16 text with "/" as its separator.
//
// Every way of making an FPath from outside text (except copying) sanitises
// it: backslashes become "/", and colon, asterisk, question mark, double
// quote, less-than, greater-than, vertical bar, CR and LF become "_", apart
// from the first two code units of a text whose second code unit is a colon
// (a drive prefix such as "C:").
//
// The path queries (Filename, Parent, Compare) follow Windows path rules over
// the UTF-16 text: both "/" and "\" separate elements and "X:" at the start
// is a root name. File-system calls receive the UTF-8 form of the text, which
// the platform layer turns into the system's own form.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

class FPath {
public:
    // Making a path
    FPath() = default;
    explicit FPath(std::u16string_view wide);                      // sanitised
    static FPath FromUtf8(const char* bytes, std::int32_t count);  // null: empty
    static FPath FromUtf8(std::string_view utf8);
    // Narrow text in the locale's encoding; empty when it cannot be converted.
    static std::optional<FPath> FromNative(std::string_view narrow);

    // Edits
    FPath& Sanitize();
    FPath& Append(const FPath& tail);

    // Queries over the text
    bool StartsWith(std::string_view utf8) const;
    FPath Filename() const;
    FPath Parent() const;
    int Compare(const FPath& other) const;
    // True when any element (split at "/" or "\") is exactly "..".
    bool HasParentElement() const;

    // File-system queries; neither raises.
    bool IsFolder() const;
    std::error_code CreateFolders() const;

    // Text access
    bool empty() const { return text.empty(); }
    const std::u16string& Text() const { return text; }
    const char16_t* c_str() const { return text.c_str(); }
    std::string Utf8() const;
    // For std::filesystem and the standard streams (made from the UTF-16
    // text on Windows).
    std::filesystem::path Native() const;

    friend bool operator==(const FPath&, const FPath&) = default;

private:
    struct Unsanitised {};
    FPath(Unsanitised, std::u16string raw) : text(std::move(raw)) {}

    std::u16string text;
};
