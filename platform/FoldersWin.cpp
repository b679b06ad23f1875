#include <windows.h>

#include <cerrno>

#include "platform/Folders.h"
#include "platform/WindowsPath.h"

namespace {

bool IsFolderAt(const std::wstring& wide) {
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Where the first element after the root begins in a "\\?\" path:
// "\\?\C:\" or "\\?\UNC\server\share\".
std::size_t FirstElement(const std::wstring& wide) {
    const std::wstring unc = L"\\\\?\\UNC\\";
    if (wide.compare(0, unc.size(), unc) == 0) {
        std::size_t at = wide.find(L'\\', unc.size());                  // after the server
        at = at == std::wstring::npos ? at : wide.find(L'\\', at + 1);  // after the share
        return at == std::wstring::npos ? wide.size() : at + 1;
    }
    const std::size_t at = wide.find(L'\\', 4);  // after "\\?\C:"
    return at == std::wstring::npos ? wide.size() : at + 1;
}

}  // namespace

std::error_code CreateFolders(const std::string& path) {
    if (path.empty()) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    const std::wstring wide = WidePath(path);
    if (IsFolderAt(wide)) {
        return {};
    }
    // Each level from the root down; existing folders are passed.
    std::size_t at = FirstElement(wide);
    while (at <= wide.size()) {
        std::size_t end = wide.find(L'\\', at);
        if (end == std::wstring::npos) {
            end = wide.size();
        }
        const std::wstring level = wide.substr(0, end);
        if (!CreateDirectoryW(level.c_str(), nullptr)) {
            const DWORD error = GetLastError();
            if (error != ERROR_ALREADY_EXISTS || !IsFolderAt(level)) {
                // Something other than a folder stands in the way, in its
                // place or above it: "Not a directory", as Linux says it.
                const int code = error == ERROR_ALREADY_EXISTS ? ENOTDIR : ErrnoFromWindows(error);
                return std::error_code(code, std::generic_category());
            }
        }
        at = end + 1;
    }
    return {};
}

std::filesystem::path NativePath(const std::string& path) {
    return std::filesystem::path(WidePath(path));
}
