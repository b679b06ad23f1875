#include "platform/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/FileTimes.h"

OutputFile::~OutputFile() {
    if (fd >= 0) {
        ::close(fd);
    }
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd(std::exchange(other.fd, -1)), lastError(other.lastError), fileSize(other.fileSize) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        if (fd >= 0) {
            ::close(fd);
        }
        fd = std::exchange(other.fd, -1);
        lastError = other.lastError;
        fileSize = other.fileSize;
    }
    return *this;
}

bool OutputFile::Open(const std::string& path) {
    return OpenIn(AT_FDCWD, path.c_str());
}

bool OutputFile::OpenIn(int folder, const char* name) {
    if (fd >= 0 && !Close()) {
        return false;
    }
    // A symbolic link standing where the file goes is replaced by the file,
    // never written through.
    fd = ::openat(folder, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && errno == ELOOP && ::unlinkat(folder, name, 0) == 0) {
        fd = ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    }
    if (fd < 0) {
        lastError = errno;
        return false;
    }
    fileSize = 0;
    return true;
}

bool OutputFile::WriteAt(const void* data, std::size_t size, std::int64_t offset) {
    if (fd < 0) {
        lastError = EBADF;
        return false;
    }
    if (offset < 0) {
        lastError = EINVAL;
        return false;
    }
    if (size == 0) {
        return true;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, bytes, size, static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            lastError = errno;
            return false;
        }
        if (written == 0) {
            lastError = EIO;  // no progress and no reason given: do not spin
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
        offset += written;
    }
    fileSize = std::max(fileSize, offset);
    return true;
}

bool OutputFile::SetDirect(bool on) {
    if (fd < 0) {
        lastError = EBADF;
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) {
        lastError = errno;
        return false;
    }
    const int wanted = on ? (flags | O_DIRECT) : (flags & ~O_DIRECT);
    if (wanted != flags && ::fcntl(fd, F_SETFL, wanted) != 0) {
        lastError = errno;
        return false;
    }
    return true;
}

bool OutputFile::ExtendTo(std::int64_t length) {
    if (fd < 0) {
        lastError = EBADF;
        return false;
    }
    if (length < 0) {
        lastError = EINVAL;
        return false;
    }
    if (fileSize >= length) {
        return true;
    }
    while (::ftruncate(fd, static_cast<off_t>(length)) != 0) {
        if (errno != EINTR) {
            lastError = errno;
            return false;
        }
    }
    fileSize = length;
    return true;
}

bool OutputFile::SetTimes(std::int64_t accessSeconds, std::int64_t modifySeconds) {
    if (!SetFileTimes(fd, accessSeconds, modifySeconds)) {
        lastError = fd < 0 ? EBADF : errno;
        return false;
    }
    return true;
}

bool OutputFile::Close() {
    if (fd < 0) {
        return true;
    }
    // The descriptor is released even when close() reports an error, so it is
    // never retried.
    const int result = ::close(fd);
    fd = -1;
    if (result != 0) {
        lastError = errno;
        return false;
    }
    return true;
}
