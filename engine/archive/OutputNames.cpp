#include "engine/archive/OutputNames.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

#include "platform/CaseMap.h"
#include "platform/FileChecks.h"
#include "platform/NameFold.h"

namespace {

// "stem (n).ext": the number goes before the last extension of the last
// element; a leading dot does not start an extension.
FPath Numbered(const FPath& path, int number) {
    const std::u16string& text = path.Text();
    const std::size_t slash = text.rfind(u'/');
    const std::size_t nameStart = slash == std::u16string::npos ? 0 : slash + 1;
    std::size_t dot = text.rfind(u'.');
    if (dot == std::u16string::npos || dot <= nameStart) {
        dot = text.size();
    }
    const std::string suffix = " (" + std::to_string(number) + ")";
    std::u16string numbered = text.substr(0, dot);
    numbered.append(suffix.begin(), suffix.end());
    numbered.append(text, dot);
    return FPath(numbered);
}

char16_t SwapCase(char16_t c) {
    const char16_t lower = LowerCaseUnit(c);
    return lower != c ? lower : UpperCaseUnit(c);
}

}  // namespace

OutputNames::OutputNames(FPath outFolder) : outFolder(std::move(outFolder)) {}

namespace {

// A UTF-16 unit as spellings that differ only in case share it.
char16_t FoldUnit(char16_t c) {
    if (c < 0x80) {
        return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
    }
    return LowerCaseUnit(c);
}

}  // namespace

std::size_t OutputNames::HashOf(const FPath& path) {
    return std::hash<std::u16string_view>{}(path.Text());
}

std::size_t OutputNames::FoldedHashOf(const FPath& path) {
    // FNV-1a over the folded units: for ASCII without making the folded
    // text; beyond it over the decomposed, case-folded form, so that NFC and
    // NFD spellings (which a casefold folder takes for one name) fold alike.
    const std::u16string& text = path.Text();
    const bool ascii = std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
    const std::u16string folded = ascii ? std::u16string() : FoldedName(text);
    std::size_t hash = 0xcbf29ce484222325ULL;
    for (const char16_t c : ascii ? text : folded) {
        hash = (hash ^ FoldUnit(c)) * 0x100000001b3ULL;
    }
    return hash;
}

std::size_t OutputNames::HashOf(std::string_view name) {
    return std::hash<std::string_view>{}(name);
}

OutputNames::Given* OutputNames::Find(std::size_t pathHash, std::size_t foldedHash) {
    return const_cast<Given*>(std::as_const(*this).Find(pathHash, foldedHash));
}

const OutputNames::Given* OutputNames::Find(std::size_t pathHash, std::size_t foldedHash) const {
    const Given* const found = given.Find(Given::Check(foldedHash));
    if (found == nullptr) {
        return nullptr;
    }
    if (found->HasPath(pathHash)) {
        return found;
    }
    const auto variant = variants.find(pathHash);
    return variant != variants.end() ? &variant->second : nullptr;
}

bool OutputNames::MeetsOnDisk(const FPath& path) const {
    // A spelling that differs only in case or composition was given out
    // before. The two meet when the folder folds names: then the path and
    // its case-swapped, composed or decomposed spelling name one existing
    // file.
    if (outFolder.empty()) {
        return false;
    }
    std::u16string swapped = path.Text();
    for (char16_t& c : swapped) {
        c = SwapCase(c);
    }
    FPath asGiven = outFolder;
    asGiven.Append(path);
    const std::string given = asGiven.Utf8();
    for (const std::u16string& spelling :
         {swapped, ComposedName(path.Text()), DecomposedName(path.Text())}) {
        FPath other = outFolder;
        other.Append(FPath(spelling));
        if (other.Text() != asGiven.Text() && SameFile(given, other.Utf8())) {
            return true;
        }
    }
    return false;
}

bool OutputNames::Free(const FPath& path) const {
    // A number is taken only when no spelling of it was given out.
    return !given.Contains(Given::Check(FoldedHashOf(path)));
}

void OutputNames::Give(const FPath& path, std::size_t nameHash, std::int64_t entry) {
    const std::size_t pathHash = HashOf(path);
    const Given record = Given::Of(pathHash, nameHash, entry);
    if (!given.Insert(Given::Check(FoldedHashOf(path)), record).second) {
        variants[pathHash] = record;
    }
}

OutputNames::Claim OutputNames::TakeChecked(FPath& path, std::size_t pathHash, std::size_t nameHash,
                                            std::int64_t entry, bool metOnDisk) {
    const std::size_t foldedHash = FoldedHashOf(path);
    // The same entry again goes where it went before, whatever the file
    // system says now.
    const std::size_t renameKey = RenameKey(nameHash, path);
    if (const auto earlier = renamed.find(renameKey); earlier != renamed.end()) {
        path = earlier->second;
        if (Given* const holder = Find(HashOf(path), FoldedHashOf(path))) {
            holder->GiveTo(entry);
        }
        return Claim::Renamed;
    }
    if (!metOnDisk) {
        Given* const holder = Find(pathHash, foldedHash);
        if (holder == nullptr) {
            Give(path, nameHash, entry);  // a spelling of its own on a folder that tells case apart
            return Claim::New;
        }
        if (holder->HasName(nameHash)) {
            // The later entry replaces the earlier.
            holder->GiveTo(entry);
            return Claim::Replace;
        }
    }
    // Another entry has this path: the next number that no spelling of this
    // run has.
    int& next = nextNumbers.try_emplace(foldedHash, 2).first->second;
    for (;; ++next) {
        FPath candidate = Numbered(path, next);
        if (Free(candidate)) {
            ++next;
            path = std::move(candidate);
            Give(path, nameHash, entry);
            renamed.emplace(renameKey, path);
            return Claim::Renamed;
        }
    }
}

void OutputNames::SetWritten(const FPath& path, bool written, std::int64_t entry) {
    Given* const holder = Find(HashOf(path), FoldedHashOf(path));
    if (holder != nullptr && holder->HasEntry(entry)) {
        holder->written = written;
    }
}

void OutputNames::SetKept(const FPath& path) {
    if (Given* const holder = Find(HashOf(path), FoldedHashOf(path))) {
        holder->kept = true;
        holder->written = false;
    }
}

bool OutputNames::Kept(const FPath& path) const {
    const Given* const holder = Find(HashOf(path), FoldedHashOf(path));
    return holder != nullptr && holder->kept;
}

std::size_t OutputNames::RenameKey(std::size_t nameHash, const FPath& wanted) {
    return nameHash ^ (HashOf(wanted) * 0x9E3779B97F4A7C15ULL);
}

bool OutputNames::Wrote(FPath& path, std::string_view name) const {
    const std::size_t nameHash = HashOf(name);
    if (const auto moved = renamed.find(RenameKey(nameHash, path)); moved != renamed.end()) {
        path = moved->second;
    }
    const Given* const holder = Find(HashOf(path), FoldedHashOf(path));
    return holder != nullptr && holder->written && holder->HasName(nameHash);
}
