#include "platform/FolderAlias.h"

#include <fcntl.h>
#include <unistd.h>

FolderAlias::~FolderAlias() {
    if (fd >= 0) {
        close(fd);
    }
}

bool FolderAlias::Open(const std::string& path) {
    const int opened = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (opened < 0) {
        return false;
    }
    if (fd >= 0) {
        close(fd);
    }
    fd = opened;
    return true;
}

std::string FolderAlias::Path() const {
    return fd >= 0 ? "/proc/self/fd/" + std::to_string(fd) : std::string();
}
