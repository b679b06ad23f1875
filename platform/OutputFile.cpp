#include "platform/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/ErrnoCode.h"
#include "platform/FileTimes.h"
#include "platform/InTheWay.h"
#include "platform/TemporaryName.h"

OutputFile::~OutputFile() {
    if (file >= 0) {
        ::close(file);
    }
    Forget();
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : file(std::exchange(other.file, kNoFile)),
      fileSize(other.fileSize),
      folder(std::exchange(other.folder, kNoFile)),
      ownsFolder(std::exchange(other.ownsFolder, false)),
      name(std::move(other.name)),
      temporary(std::move(other.temporary)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        if (file >= 0) {
            ::close(file);
        }
        Forget();
        file = std::exchange(other.file, kNoFile);
        fileSize = other.fileSize;
        folder = std::exchange(other.folder, kNoFile);
        ownsFolder = std::exchange(other.ownsFolder, false);
        name = std::move(other.name);
        temporary = std::move(other.temporary);
    }
    return *this;
}

namespace {

constexpr int kNewFile = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;

}  // namespace

void OutputFile::Forget() {
    if (ownsFolder && folder >= 0) {
        ::close(folder);
    }
    folder = kNoFile;
    ownsFolder = false;
    name.clear();
    temporary.clear();
}

std::error_code OutputFile::CreateIn(const FolderHandle& in, const char* fileName) {
    if (file >= 0) {
        if (const std::error_code closed = Close()) {
            return closed;
        }
    }
    Forget();
    fileSize = 0;
    if (!in.IsOpen()) {
        return ErrnoCode(EBADF);
    }
    // Nothing there, the usual case: one call. Something there is looked at
    // (never opened); it may go meanwhile, hence the second try.
    for (int attempt = 0; attempt < 2; ++attempt) {
        file = ::openat(in.Native(), fileName, kNewFile, 0666);
        if (file >= 0) {
            folder = in.Native();
            name = fileName;
            return {};
        }
        if (errno != EEXIST) {
            return ErrnoCode(errno);
        }
        const int standing = WhatStandsIn(in, fileName);
        if (standing == EEXIST || standing == kLinkInTheWay) {
            folder = in.Native();
            name = fileName;
            return CreateTemporary(in);
        }
        if (standing != 0) {
            return ErrnoCode(standing);
        }
    }
    return ErrnoCode(EEXIST);
}

std::error_code OutputFile::CreateTemporary(const FolderHandle& in) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string candidate = TemporaryName();
        file = ::openat(in.Native(), candidate.c_str(), kNewFile, 0666);
        if (file >= 0) {
            temporary = std::move(candidate);
            return {};
        }
        if (errno != EEXIST) {
            break;
        }
    }
    const int error = errno;
    Forget();
    return ErrnoCode(error);
}

std::error_code OutputFile::Open(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    FolderHandle in;
    const std::string folderPath = slash == std::string::npos ? "."
                                   : slash == 0               ? "/"
                                                              : path.substr(0, slash);
    if (!in.Open(folderPath)) {
        const int error = errno;
        if (file >= 0) {
            if (const std::error_code closed = Close()) {
                return closed;
            }
        }
        return ErrnoCode(error);
    }
    if (const std::error_code created =
            CreateIn(in, path.c_str() + (slash == std::string::npos ? 0 : slash + 1))) {
        return created;
    }
    return HoldFolder();
}

std::error_code OutputFile::HoldFolder() {
    if (ownsFolder || folder < 0) {
        return {};
    }
    const int held = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (held < 0) {
        return ErrnoCode(errno);
    }
    folder = held;
    ownsFolder = true;
    return {};
}

std::error_code OutputFile::WriteAt(const void* data, std::size_t size, std::int64_t offset) {
    if (file < 0) {
        return ErrnoCode(EBADF);
    }
    if (offset < 0) {
        return ErrnoCode(EINVAL);
    }
    if (size == 0) {
        return {};
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t written = ::pwrite(file, bytes, size, static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return ErrnoCode(errno);
        }
        if (written == 0) {
            return ErrnoCode(EIO);  // no progress and no reason given: do not spin
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
        offset += written;
    }
    fileSize = std::max(fileSize, offset);
    return {};
}

std::error_code OutputFile::SetDirect(bool on) {
    if (file < 0) {
        return ErrnoCode(EBADF);
    }
    const int flags = ::fcntl(file, F_GETFL);
    if (flags < 0) {
        return ErrnoCode(errno);
    }
    const int wanted = on ? (flags | O_DIRECT) : (flags & ~O_DIRECT);
    if (wanted != flags && ::fcntl(file, F_SETFL, wanted) != 0) {
        return ErrnoCode(errno);
    }
    return {};
}

std::error_code OutputFile::EndAt(std::int64_t length) {
    if (file < 0) {
        return ErrnoCode(EBADF);
    }
    if (length < 0) {
        return ErrnoCode(EINVAL);
    }
    if (fileSize == length) {
        return {};
    }
    while (::ftruncate(file, static_cast<off_t>(length)) != 0) {
        if (errno != EINTR) {
            return ErrnoCode(errno);
        }
    }
    fileSize = length;
    return {};
}

std::error_code OutputFile::SetTimes(std::int64_t accessSeconds, std::int64_t modifySeconds) {
    if (!SetFileTimes(file, accessSeconds, modifySeconds)) {
        return ErrnoCode(file < 0 ? EBADF : errno);
    }
    return {};
}

std::error_code OutputFile::Close() {
    if (file < 0) {
        return {};
    }
    // The descriptor is released even when close() reports an error, so it is
    // never retried.
    const int result = ::close(file);
    file = -1;
    if (result != 0) {
        return ErrnoCode(errno);
    }
    if (!temporary.empty()) {
        if (const std::error_code named = TakeName()) {
            return named;
        }
    }
    Forget();
    return {};
}

std::error_code OutputFile::TakeName() {
    // The two names swap their files, and the one that stood there goes with
    // the temporary name. Swapping costs about half what replacing does on
    // ext4, which makes a file renamed over another one reach the disk first.
    if (::renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_EXCHANGE) == 0) {
        if (::unlinkat(folder, temporary.c_str(), 0) != 0 && errno == EISDIR) {
            // A folder came there meanwhile: it goes back, and stays.
            ::renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_EXCHANGE);
            return ErrnoCode(EISDIR);
        }
        temporary.clear();
        return {};
    }
    // A file system that cannot swap, or nothing there any more.
    if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
        return ErrnoCode(errno);
    }
    temporary.clear();
    return {};
}

void OutputFile::Discard() {
    struct stat own {};
    const bool known = file >= 0 && ::fstat(file, &own) == 0;
    if (file >= 0) {
        ::close(file);
        file = -1;
    }
    if (folder < 0) {
        return;
    }
    if (!temporary.empty()) {
        ::unlinkat(folder, temporary.c_str(), 0);
    } else if (!name.empty()) {
        // Another writer may have put its own file under the name since.
        struct stat standing {};
        const bool same =
            ::fstatat(folder, name.c_str(), &standing, AT_SYMLINK_NOFOLLOW) == 0 &&
            (!known || (standing.st_dev == own.st_dev && standing.st_ino == own.st_ino));
        if (same) {
            ::unlinkat(folder, name.c_str(), 0);
        }
    }
    Forget();
}
