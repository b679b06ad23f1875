#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "platform/InTheWay.h"
#include "platform/InputFile.h"
#include "platform/WindowsPath.h"

InputFile::~InputFile() {
    if (file != kNoFile) {
        CloseHandle(file);
    }
}

bool InputFile::OpenIn(const FolderHandle& folder, const char* name) {
    if (file != kNoFile) {
        CloseHandle(file);
        file = kNoFile;
    }
    if (!folder.IsOpen()) {
        lastError = EBADF;
        return false;
    }
    // The link itself is opened, never where it leads, and then refused.
    const HANDLE opened =
        CreateFileW(WidePath(folder.Path() + "/" + name).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        lastError = LastErrno();
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(opened, &info)) {
        lastError = LastErrno();
        CloseHandle(opened);
        return false;
    }
    if ((info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        lastError =
            (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? kLinkInTheWay : EISDIR;
        CloseHandle(opened);
        return false;
    }
    file = opened;
    return true;
}

std::int64_t InputFile::Read(void* data, std::size_t size) {
    DWORD got = 0;
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(size, std::size_t{1} << 30));
    if (!ReadFile(file, data, wanted, &got, nullptr)) {
        lastError = LastErrno();
        return -1;
    }
    return got;
}
