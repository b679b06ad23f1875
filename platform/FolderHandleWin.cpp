#include <windows.h>

#include "platform/FolderHandle.h"
#include "platform/WindowsPath.h"

FolderHandle::~FolderHandle() {
    Close();
}

bool FolderHandle::Open(const std::string& folderPath) {
    Close();
    // Held open (deletable by others) so that the name keeps meaning this
    // folder; files in it are created by their full path.
    const HANDLE opened = CreateFileW(WidePath(folderPath).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(opened, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        CloseHandle(opened);
        return false;
    }
    folder = opened;
    path = folderPath;
    return true;
}

void FolderHandle::Close() {
    if (folder != kNoFile) {
        CloseHandle(folder);
    }
    folder = kNoFile;
    path.clear();
}
