#include "platform/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/InTheWay.h"

InputFile::~InputFile() {
    if (file >= 0) {
        ::close(file);
    }
}

bool InputFile::OpenIn(const FolderHandle& folder, const char* name) {
    if (file >= 0) {
        ::close(file);
        file = kNoFile;
    }
    if (!folder.IsOpen()) {
        lastError = EBADF;
        return false;
    }
    // Not blocking, so that a FIFO put in its place cannot hold the run.
    file = ::openat(folder.Native(), name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (file < 0) {
        // A socket cannot be opened at all, a device may be refused: named
        // for what they are.
        const int error = errno;
        const int standing = WhatStandsIn(folder, name);
        lastError = IsInTheWay(standing) ? standing : error;
        return false;
    }
    struct stat info {};
    if (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
        lastError = S_ISDIR(info.st_mode) ? EISDIR : WhatStandsIn(folder, name);
        if (lastError == 0 || lastError == EEXIST) {
            lastError = EINVAL;
        }
        ::close(file);
        file = kNoFile;
        return false;
    }
    return true;
}

std::int64_t InputFile::Read(void* data, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(file, data, size);
        if (got >= 0) {
            return got;
        }
        if (errno != EINTR && errno != EAGAIN) {
            lastError = errno;
            return -1;
        }
    }
}
