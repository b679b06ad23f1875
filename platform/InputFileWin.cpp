#include <windows.h>

#include <cerrno>

#include "platform/ErrnoCode.h"
#include "platform/InTheWay.h"
#include "platform/InputFile.h"
#include "platform/WindowsPath.h"

InputFile::~InputFile() {
    if (file != kNoFile) {
        CloseHandle(file);
    }
}

std::error_code InputFile::OpenIn(const FolderHandle& folder, const char* name) {
    if (file != kNoFile) {
        CloseHandle(file);
        file = kNoFile;
    }
    if (!folder.IsOpen()) {
        return ErrnoCode(EBADF);
    }
    // The link itself is opened, never where it leads, and then refused.
    const HANDLE opened =
        CreateFileW(WidePath(folder.Path() + "/" + name).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        return ErrnoCode(LastErrno());
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(opened, &info)) {
        const int error = LastErrno();
        CloseHandle(opened);
        return ErrnoCode(error);
    }
    if ((info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        CloseHandle(opened);
        return ErrnoCode((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? kLinkInTheWay
                                                                                     : EISDIR);
    }
    file = opened;
    return {};
}
