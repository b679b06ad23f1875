#include "platform/FolderHandle.h"

#include <fcntl.h>
#include <unistd.h>

FolderHandle::~FolderHandle() {
    Close();
}

bool FolderHandle::Open(const std::string& folderPath) {
    Close();
    folder = ::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        folder = kNoFile;
        return false;
    }
    path = folderPath;
    return true;
}

void FolderHandle::Close() {
    if (folder >= 0) {
        ::close(folder);
    }
    folder = kNoFile;
    path.clear();
}
