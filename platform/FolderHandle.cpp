#include "platform/FolderHandle.h"

#include <fcntl.h>
#include <unistd.h>

FolderHandle::~FolderHandle() {
    Close();
}

bool FolderHandle::Open(const std::string& folder) {
    Close();
    fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    path = folder;
    return true;
}

void FolderHandle::Close() {
    if (fd >= 0) {
        ::close(fd);
    }
    fd = -1;
    path.clear();
}
