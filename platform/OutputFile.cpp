#include "platform/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/FileTimes.h"

OutputFile::~OutputFile() {
    if (file >= 0) {
        ::close(file);
    }
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : file(std::exchange(other.file, kNoFile)),
      lastError(other.lastError),
      fileSize(other.fileSize) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        if (file >= 0) {
            ::close(file);
        }
        file = std::exchange(other.file, kNoFile);
        lastError = other.lastError;
        fileSize = other.fileSize;
    }
    return *this;
}

namespace {

// A symbolic link standing where the file goes is replaced by the file,
// never written through.
int OpenAt(int folder, const char* name) {
    int file = ::openat(folder, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (file < 0 && errno == ELOOP && ::unlinkat(folder, name, 0) == 0) {
        file = ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    }
    return file;
}

}  // namespace

bool OutputFile::Open(const std::string& path) {
    if (file >= 0 && !Close()) {
        return false;
    }
    file = OpenAt(AT_FDCWD, path.c_str());
    if (file < 0) {
        lastError = errno;
        return false;
    }
    fileSize = 0;
    return true;
}

bool OutputFile::OpenIn(const FolderHandle& folder, const char* name) {
    if (file >= 0 && !Close()) {
        return false;
    }
    file = folder.IsOpen() ? OpenAt(folder.Native(), name) : -1;
    if (file < 0) {
        lastError = folder.IsOpen() ? errno : EBADF;
        return false;
    }
    fileSize = 0;
    return true;
}

bool OutputFile::WriteAt(const void* data, std::size_t size, std::int64_t offset) {
    if (file < 0) {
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
        const ssize_t written = ::pwrite(file, bytes, size, static_cast<off_t>(offset));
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
    if (file < 0) {
        lastError = EBADF;
        return false;
    }
    const int flags = ::fcntl(file, F_GETFL);
    if (flags < 0) {
        lastError = errno;
        return false;
    }
    const int wanted = on ? (flags | O_DIRECT) : (flags & ~O_DIRECT);
    if (wanted != flags && ::fcntl(file, F_SETFL, wanted) != 0) {
        lastError = errno;
        return false;
    }
    return true;
}

bool OutputFile::ExtendTo(std::int64_t length) {
    if (file < 0) {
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
    while (::ftruncate(file, static_cast<off_t>(length)) != 0) {
        if (errno != EINTR) {
            lastError = errno;
            return false;
        }
    }
    fileSize = length;
    return true;
}

bool OutputFile::SetTimes(std::int64_t accessSeconds, std::int64_t modifySeconds) {
    if (!SetFileTimes(file, accessSeconds, modifySeconds)) {
        lastError = file < 0 ? EBADF : errno;
        return false;
    }
    return true;
}

bool OutputFile::Close() {
    if (file < 0) {
        return true;
    }
    // The descriptor is released even when close() reports an error, so it is
    // never retried.
    const int result = ::close(file);
    file = -1;
    if (result != 0) {
        lastError = errno;
        return false;
    }
    return true;
}

int RemoveOutputFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}
