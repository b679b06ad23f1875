#include "engine/archive/EntryPath.h"

#include <string>
#include <string_view>

#include "platform/TextConvert.h"

namespace {

// At most one leading "." and, after it, at most one "/" are dropped:
// ./apps/a and /apps/a give apps/a, .profile gives profile.
template <typename Char>
std::basic_string_view<Char> StripLeading(std::basic_string_view<Char> name) {
    if (!name.empty() && name.front() == Char('.')) {
        name.remove_prefix(1);
    }
    if (!name.empty() && name.front() == Char('/')) {
        name.remove_prefix(1);
    }
    return name;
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

}  // namespace

FPath EntryPath(const char* narrow, const wchar_t* wide, bool utf8Names) {
#ifdef _WIN32
    // The library's narrow names are in no encoding of ours on Windows (see
    // ArchiveReader::Open); its wide names are decoded from UTF-8.
    if (wide != nullptr) {
        return WithoutDrive(FPath(WideToUtf16(StripLeading(std::wstring_view(wide)))));
    }
#endif
    if (narrow != nullptr) {
        const std::string_view name = StripLeading(std::string_view(narrow));
        if (utf8Names) {
            return WithoutDrive(FPath::FromUtf8(name));
        }
        return WithoutDrive(FPath::FromNative(name).value_or(FPath()));
    }
    if (wide != nullptr) {
        return WithoutDrive(FPath(WideToUtf16(StripLeading(std::wstring_view(wide)))));
    }
    return FPath();
}

std::string_view EntryNameKey(std::string_view name) {
    return StripLeading(name);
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
