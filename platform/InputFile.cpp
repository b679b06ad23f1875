#include "platform/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ErrnoCode.h"
#include "platform/InTheWay.h"

InputFile::~InputFile() {
    if (file >= 0) {
        ::close(file);
    }
}

std::error_code InputFile::OpenIn(const FolderHandle& folder, const char* name) {
    if (file >= 0) {
        ::close(file);
        file = kNoFile;
    }
    if (!folder.IsOpen()) {
        return ErrnoCode(EBADF);
    }
    // Not blocking, so that a FIFO put in its place cannot hold the run.
    file = ::openat(folder.Native(), name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (file < 0) {
        // A socket cannot be opened at all, a device may be refused: named
        // for what they are.
        const int error = errno;
        const int standing = WhatStandsIn(folder, name);
        return ErrnoCode(IsInTheWay(standing) ? standing : error);
    }
    struct stat info {};
    if (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
        int error = S_ISDIR(info.st_mode) ? EISDIR : WhatStandsIn(folder, name);
        if (error == 0 || error == EEXIST) {
            error = EINVAL;
        }
        ::close(file);
        file = kNoFile;
        return ErrnoCode(error);
    }
    return {};
}
