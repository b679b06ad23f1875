#pragma once

// Text conversions used wherever file names cross between the archive,
// the path type and the file system. UTF-16 is the wide form throughout.

#include <optional>
#include <string>
#include <string_view>

// UTF-8 to UTF-16. Never fails: every malformed sequence (bad lead byte,
// missing continuation, overlong form, surrogate, value above U+10FFFF)
// becomes one U+FFFD, taking the maximal ill-formed subpart as one sequence.
std::u16string Utf8ToUtf16(std::string_view utf8);

// The length of the well-formed UTF-8 sequence at the start of `utf8`; 0
// when it is empty or begins with an ill-formed one.
std::size_t Utf8SequenceLength(std::string_view utf8);
// Whether every byte of `text` is part of well-formed UTF-8.
bool IsUtf8(std::string_view text);

// UTF-16 to UTF-8. Never fails: an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// Narrow text in the calling thread's locale encoding (LC_CTYPE; the ANSI
// code page on Windows) to UTF-16. Empty when the bytes are not valid in that
// encoding.
std::optional<std::u16string> NativeToUtf16(std::string_view native);

// The library's wide text (UTF-32 wchar_t on Linux, UTF-16 on Windows) to
// UTF-16. Values above U+10FFFF become U+FFFD; on Windows the units are kept
// as they are.
std::u16string WideToUtf16(std::wstring_view wide);
