#include "platform/WindowsPath.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/TextConvert.h"

namespace {

bool IsSlash(wchar_t c) {
    return c == L'\\' || c == L'/';
}

bool IsDriveLetter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

std::wstring CurrentFolder() {
    const DWORD need = GetCurrentDirectoryW(0, nullptr);
    if (need == 0) {
        return std::wstring();
    }
    std::wstring folder(need, L'\0');
    const DWORD got = GetCurrentDirectoryW(need, folder.data());
    folder.resize(got < need ? got : 0);
    return folder;
}

// Splits an absolute path into its root ("C:\" or "\\server\share\") and the
// rest. The root is empty when the path is not absolute.
std::wstring RootOf(const std::wstring& path, std::size_t& restStart) {
    if (path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == L':' && IsSlash(path[2])) {
        restStart = 3;
        return std::wstring(path, 0, 2) + L"\\";
    }
    if (path.size() >= 2 && IsSlash(path[0]) && IsSlash(path[1])) {
        // \\server\share
        std::size_t at = 2;
        std::size_t server = at;
        while (at < path.size() && !IsSlash(path[at])) {
            ++at;
        }
        std::wstring root = L"UNC\\" + path.substr(server, at - server);
        if (at < path.size()) {
            ++at;
        }
        const std::size_t share = at;
        while (at < path.size() && !IsSlash(path[at])) {
            ++at;
        }
        root += L"\\" + path.substr(share, at - share) + L"\\";
        restStart = at < path.size() ? at + 1 : at;
        return root;
    }
    restStart = 0;
    return std::wstring();
}

}  // namespace

std::wstring WidePath(std::string_view utf8) {
    const std::u16string text = Utf8ToUtf16(utf8);
    std::wstring path(text.begin(), text.end());
    if (path.empty()) {
        return path;
    }
    if (path.size() >= 4 && path[0] == L'\\' && path[1] == L'\\' && path[2] == L'?' &&
        path[3] == L'\\') {
        return path;  // already in the form the system takes literally
    }
    std::size_t restStart = 0;
    std::wstring root = RootOf(path, restStart);
    if (root.empty()) {
        // Relative ("a\b"), rooted ("\a") or drive-relative ("C:a"): from
        // the current folder, its drive for a rooted path.
        const std::wstring current = CurrentFolder();
        std::size_t currentRest = 0;
        root = RootOf(current, currentRest);
        if (IsSlash(path[0])) {
            path = path.substr(1);
        } else {
            if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == L':') {
                path = path.substr(2);
            }
            path = current.substr(currentRest) + L"\\" + path;
        }
        restStart = 0;
    }
    std::vector<std::wstring> elements;
    std::size_t at = restStart;
    while (at <= path.size()) {
        std::size_t end = at;
        while (end < path.size() && !IsSlash(path[end])) {
            ++end;
        }
        const std::wstring element = path.substr(at, end - at);
        if (element == L"..") {
            if (!elements.empty()) {
                elements.pop_back();
            }
        } else if (!element.empty() && element != L".") {
            elements.push_back(element);
        }
        at = end + 1;
    }
    std::wstring result = L"\\\\?\\" + root;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i > 0) {
            result += L'\\';
        }
        result += elements[i];
    }
    return result;
}

int ErrnoFromWindows(unsigned long error) {
    switch (error) {
        case ERROR_SUCCESS:
            return 0;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_CURRENT_DIRECTORY:
            return EACCES;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            return EEXIST;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_DIR_NOT_EMPTY:
            return ENOTEMPTY;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_PARAMETER:
        case ERROR_NEGATIVE_SEEK:
            return EINVAL;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_INVALID_HANDLE:
            return EBADF;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_NOT_SUPPORTED:
            return ENOTSUP;
        case ERROR_FILE_TOO_LARGE:
            return EFBIG;
        default:
            return EIO;
    }
}

int LastErrno() {
    return ErrnoFromWindows(GetLastError());
}
