#include "engine/archive/EntryPath.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/TextConvert.h"

namespace {

// The name's elements, joined by single "/": leading, doubled and trailing
// slashes and "." elements are dropped, so that "/a//b/./c", "./a/b/c" and
// "a/b/c" are one name; ".profile" keeps its dot. ".." elements stay, for
// the caller to refuse. `separators` are the characters that part elements.
template <typename Char>
std::basic_string<Char> Elements(std::basic_string_view<Char> name,
                                 std::basic_string_view<Char> separators) {
    std::basic_string<Char> joined;
    joined.reserve(name.size());
    std::size_t pos = 0;
    while (pos <= name.size()) {
        std::size_t end = name.find_first_of(separators, pos);
        if (end == std::basic_string_view<Char>::npos) {
            end = name.size();
        }
        const std::basic_string_view<Char> element = name.substr(pos, end - pos);
        if (!element.empty() && !(element.size() == 1 && element[0] == Char('.'))) {
            if (!joined.empty()) {
                joined.push_back(Char('/'));
            }
            joined.append(element);
        }
        pos = end + 1;
    }
    return joined;
}

#ifdef _WIN32
// Windows takes an element of dots alone ("...") for the folder it is in,
// so such a name gives no path there.
bool DotsOnly(std::u16string_view element) {
    return element.size() > 2 && element.find_first_not_of(u'.') == std::u16string_view::npos;
}
#endif

FPath Normalised(const FPath& path) {
    std::u16string joined = Elements<char16_t>(path.Text(), u"/");
#ifdef _WIN32
    for (std::size_t pos = 0; pos <= joined.size();) {
        const std::size_t end = std::min(joined.find(u'/', pos), joined.size());
        if (DotsOnly(std::u16string_view(joined).substr(pos, end - pos))) {
            return FPath();
        }
        pos = end + 1;
    }
#endif
    return FPath(joined);
}

// A path is always relative to the output folder: a drive-like prefix is an
// ordinary first element, its colon replaced as any other colon is.
FPath WithoutDrive(FPath path) {
    const std::u16string& text = path.Text();
    if (text.size() < 2 || text[1] != u':') {
        return path;
    }
    std::u16string relative = text;
    relative[1] = u'_';
    return FPath(relative);
}

// The drive-like prefix goes first: sanitised again without it, a backslash
// before its colon ("\:x") becomes a slash, which the elements then drop.
FPath Relative(const FPath& sanitised) {
    return Normalised(WithoutDrive(sanitised));
}

}  // namespace

FPath EntryPath(const char* narrow, const wchar_t* wide, bool utf8Names) {
    // Sanitised first (a backslash becomes a slash), then taken apart into
    // its elements, so that every spelling of one path gives one FPath.
#ifdef _WIN32
    // The library's narrow names are in no encoding of ours on Windows (see
    // ArchiveReader::Open); its wide names are decoded from UTF-8.
    if (wide != nullptr) {
        return Relative(FPath(WideToUtf16(std::wstring_view(wide))));
    }
#endif
    if (narrow != nullptr) {
        const std::string_view name(narrow);
        if (utf8Names) {
            return Relative(FPath::FromUtf8(name));
        }
        return Relative(FPath::FromNative(name).value_or(FPath()));
    }
    if (wide != nullptr) {
        return Relative(FPath(WideToUtf16(std::wstring_view(wide))));
    }
    return FPath();
}

std::string EntryNameKey(std::string_view name) {
    return Elements<char>(name, "/");
}

EntryType EntryTypeOf(struct archive_entry* entry) {
    if (archive_entry_hardlink(entry) != nullptr || archive_entry_hardlink_w(entry) != nullptr) {
        return EntryType::HardLink;
    }
    switch (archive_entry_filetype(entry)) {
        case AE_IFREG:
            return EntryType::File;
        case AE_IFDIR:
            return EntryType::Folder;
        case AE_IFLNK:
            return EntryType::SymbolicLink;
        case AE_IFCHR:
            return EntryType::CharacterDevice;
        case AE_IFBLK:
            return EntryType::BlockDevice;
        case AE_IFIFO:
            return EntryType::Fifo;
        case AE_IFSOCK:
            return EntryType::Socket;
        default:
            return EntryType::Unknown;
    }
}
