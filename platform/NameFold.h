#pragma once

// NameFold: the forms of a name under which file systems that fold names
// compare it. A casefold folder (ext4, tmpfs) finds a name by its case-folded
// decomposed form, so that "Café" in NFC, "cafe\u0301" in NFD and "CAFÉ" are
// one file there; Windows folds case only. ICU does the work on Linux, the
// system's NormalizeString and case tables on Windows. Text that is not
// well-formed UTF-16 is returned unchanged.

#include <string>
#include <string_view>

// Canonically decomposed (NFD) and case-folded: spellings that any folding
// file system may take for one name have one folded form.
std::u16string FoldedName(std::u16string_view name);

// The name composed (NFC) and decomposed (NFD).
std::u16string ComposedName(std::u16string_view name);
std::u16string DecomposedName(std::u16string_view name);
