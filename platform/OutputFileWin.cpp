#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/FileTimes.h"
#include "platform/OutputFile.h"
#include "platform/WindowsPath.h"

namespace {

HANDLE Handle(NativeFile file) {
    return static_cast<HANDLE>(file);
}

bool IsFolderAt(const std::wstring& wide) {
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Windows says "path not found" when a file stands where a folder is needed;
// Linux says "not a directory", which tells the user more. The nearest
// existing element above the name decides.
bool FileStandsInTheWay(const std::wstring& wide) {
    std::wstring above = wide;
    for (;;) {
        const std::size_t slash = above.rfind(L'\\');
        if (slash == std::wstring::npos || slash <= 6) {  // the root of "\\?\C:\"
            return false;
        }
        above.resize(slash);
        if (GetFileAttributesW(above.c_str()) != INVALID_FILE_ATTRIBUTES) {
            return !IsFolderAt(above);
        }
    }
}

// Creates or truncates; kNoFile with `error` set on failure.
NativeFile Create(const std::string& path, int& error) {
    const std::wstring wide = WidePath(path);
    const HANDLE opened = CreateFileW(wide.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened != INVALID_HANDLE_VALUE) {
        return opened;
    }
    const DWORD reason = GetLastError();
    error = ErrnoFromWindows(reason);
    if (reason == ERROR_ACCESS_DENIED && IsFolderAt(wide)) {
        error = EISDIR;  // a folder of that name is refused as access denied
    } else if (reason == ERROR_PATH_NOT_FOUND && FileStandsInTheWay(wide)) {
        error = ENOTDIR;
    }
    return kNoFile;
}

// The largest piece handed to one WriteFile call (it takes a 32-bit size).
constexpr std::size_t kMostPerWrite = std::size_t{1} << 30;

}  // namespace

OutputFile::~OutputFile() {
    if (file != kNoFile) {
        CloseHandle(Handle(file));
    }
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : file(std::exchange(other.file, kNoFile)),
      lastError(other.lastError),
      fileSize(other.fileSize) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        if (file != kNoFile) {
            CloseHandle(Handle(file));
        }
        file = std::exchange(other.file, kNoFile);
        lastError = other.lastError;
        fileSize = other.fileSize;
    }
    return *this;
}

bool OutputFile::Open(const std::string& path) {
    if (file != kNoFile && !Close()) {
        return false;
    }
    file = Create(path, lastError);
    if (file == kNoFile) {
        return false;
    }
    fileSize = 0;
    return true;
}

bool OutputFile::OpenIn(const FolderHandle& folder, const char* name) {
    if (!folder.IsOpen()) {
        if (file != kNoFile && !Close()) {
            return false;
        }
        lastError = EBADF;
        return false;
    }
    return Open(folder.Path() + "/" + name);
}

bool OutputFile::WriteAt(const void* data, std::size_t size, std::int64_t offset) {
    if (file == kNoFile) {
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
        const auto piece = static_cast<DWORD>(std::min(size, kMostPerWrite));
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset));
        at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
        DWORD written = 0;
        if (!WriteFile(Handle(file), bytes, piece, &written, &at)) {
            lastError = LastErrno();
            return false;
        }
        if (written == 0) {
            lastError = EIO;  // no progress and no reason given: do not spin
            return false;
        }
        bytes += written;
        size -= written;
        offset += written;
    }
    fileSize = std::max(fileSize, offset);
    return true;
}

bool OutputFile::SetDirect(bool on) {
    if (file == kNoFile) {
        lastError = EBADF;
        return false;
    }
    // Unbuffered writes are not switched on here: Windows wants sector-aligned
    // sizes and offsets for them and refuses the rest, which Wine does not
    // check, so no test here could prove them safe.
    if (on) {
        lastError = EINVAL;
        return false;
    }
    return true;
}

bool OutputFile::ExtendTo(std::int64_t length) {
    if (file == kNoFile) {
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
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = length;
    if (!SetFileInformationByHandle(Handle(file), FileEndOfFileInfo, &end, sizeof end)) {
        lastError = LastErrno();
        return false;
    }
    fileSize = length;
    return true;
}

bool OutputFile::SetTimes(std::int64_t accessSeconds, std::int64_t modifySeconds) {
    if (!SetFileTimes(file, accessSeconds, modifySeconds)) {
        lastError = file == kNoFile ? EBADF : LastErrno();
        return false;
    }
    return true;
}

bool OutputFile::Close() {
    if (file == kNoFile) {
        return true;
    }
    // The handle is released even when closing reports an error, so it is
    // never retried.
    const BOOL closed = CloseHandle(Handle(file));
    file = kNoFile;
    if (!closed) {
        lastError = LastErrno();
        return false;
    }
    return true;
}

int RemoveOutputFile(const std::string& path) {
    return DeleteFileW(WidePath(path).c_str()) ? 0 : LastErrno();
}
