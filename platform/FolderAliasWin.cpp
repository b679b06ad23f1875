#include <windows.h>

#include <cerrno>

#include "platform/FolderAlias.h"
#include "platform/TextConvert.h"
#include "platform/WindowsPath.h"

namespace {

// "\\?\C:\a\b" -> "C:/a/b"; "\\?\UNC\server\share\a" -> "//server/share/a".
std::u16string PlainForm(std::wstring final) {
    const std::wstring unc = L"\\\\?\\UNC\\";
    const std::wstring local = L"\\\\?\\";
    if (final.compare(0, unc.size(), unc) == 0) {
        final = L"\\\\" + final.substr(unc.size());
    } else if (final.compare(0, local.size(), local) == 0) {
        final = final.substr(local.size());
    }
    std::u16string plain(final.begin(), final.end());
    for (char16_t& c : plain) {
        if (c == u'\\') {
            c = u'/';
        }
    }
    return plain;
}

}  // namespace

FolderAlias::~FolderAlias() {
    if (folder != kNoFile) {
        CloseHandle(folder);
    }
}

bool FolderAlias::Open(const std::string& path) {
    const HANDLE opened = CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        errno = LastErrno();
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(opened, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        CloseHandle(opened);
        errno = ENOTDIR;
        return false;
    }
    std::wstring final(MAX_PATH, L'\0');
    DWORD got = GetFinalPathNameByHandleW(opened, final.data(), static_cast<DWORD>(final.size()),
                                          FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (got >= final.size()) {
        final.resize(got + 1);
        got = GetFinalPathNameByHandleW(opened, final.data(), static_cast<DWORD>(final.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    if (got == 0 || got >= final.size()) {
        errno = LastErrno();
        CloseHandle(opened);
        return false;
    }
    final.resize(got);
    if (folder != kNoFile) {
        CloseHandle(folder);
    }
    folder = opened;
    name = Utf16ToUtf8(PlainForm(final));
    return true;
}

std::string FolderAlias::Path() const {
    return name;
}
