#include "platform/FolderAlias.h"

#include <fcntl.h>
#include <unistd.h>

FolderAlias::~FolderAlias() {
    if (folder >= 0) {
        close(folder);
    }
}

bool FolderAlias::Open(const std::string& path) {
    const int opened = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (opened < 0) {
        return false;
    }
    if (folder >= 0) {
        close(folder);
    }
    folder = opened;
    name = "/proc/self/fd/" + std::to_string(folder);
    return true;
}

std::string FolderAlias::Path() const {
    return name;
}
