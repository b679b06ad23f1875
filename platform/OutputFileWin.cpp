#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/ErrnoCode.h"
#include "platform/FileTimes.h"
#include "platform/InTheWay.h"
#include "platform/OutputFile.h"
#include "platform/TemporaryName.h"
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

// Creates `wide` as a new file (a link standing there is not followed);
// kNoFile with `error` set on failure, EEXIST when something stands there.
NativeFile Create(const std::wstring& wide, int& error) {
    const HANDLE opened = CreateFileW(
        wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (opened != INVALID_HANDLE_VALUE) {
        return opened;
    }
    const DWORD reason = GetLastError();
    error = ErrnoFromWindows(reason);
    if (reason == ERROR_FILE_EXISTS || reason == ERROR_ALREADY_EXISTS) {
        error = EEXIST;
    } else if (reason == ERROR_ACCESS_DENIED && IsFolderAt(wide)) {
        error = EISDIR;  // a folder of that name is refused as access denied
    } else if (reason == ERROR_PATH_NOT_FOUND && FileStandsInTheWay(wide)) {
        error = ENOTDIR;
    }
    return kNoFile;
}

// The volume and index of the file `wide` names (a link itself).
bool IdentityAt(const std::wstring& wide, BY_HANDLE_FILE_INFORMATION& info) {
    const HANDLE handle = CreateFileW(
        wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool read = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    return read;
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
      fileSize(other.fileSize),
      name(std::move(other.name)),
      temporary(std::move(other.temporary)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        if (file != kNoFile) {
            CloseHandle(Handle(file));
        }
        file = std::exchange(other.file, kNoFile);
        fileSize = other.fileSize;
        name = std::move(other.name);
        temporary = std::move(other.temporary);
    }
    return *this;
}

void OutputFile::Forget() {
    name.clear();
    temporary.clear();
}

std::error_code OutputFile::CreateIn(const FolderHandle& in, const char* fileName) {
    if (file != kNoFile) {
        if (const std::error_code closed = Close()) {
            return closed;
        }
    }
    Forget();
    fileSize = 0;
    if (!in.IsOpen()) {
        return ErrnoCode(EBADF);
    }
    const std::string path = in.Path() + "/" + fileName;
    for (int attempt = 0; attempt < 2; ++attempt) {
        int error = 0;
        file = Create(WidePath(path), error);
        if (file != kNoFile) {
            name = path;
            return {};
        }
        if (error != EEXIST) {
            return ErrnoCode(error);
        }
        const int standing = WhatStandsIn(in, fileName);
        if (standing == EEXIST || standing == kLinkInTheWay) {
            name = path;
            return CreateTemporary(in);
        }
        if (standing != 0) {
            return ErrnoCode(standing);
        }
    }
    return ErrnoCode(EEXIST);
}

std::error_code OutputFile::CreateTemporary(const FolderHandle& in) {
    int error = 0;
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string candidate = in.Path() + "/" + TemporaryName();
        file = Create(WidePath(candidate), error);
        if (file != kNoFile) {
            temporary = std::move(candidate);
            return {};
        }
        if (error != EEXIST) {
            break;
        }
    }
    Forget();
    return ErrnoCode(error);
}

std::error_code OutputFile::Open(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    FolderHandle in;
    if (path.empty() || !in.Open(slash == std::string::npos ? "." : path.substr(0, slash))) {
        if (file != kNoFile) {
            if (const std::error_code closed = Close()) {
                return closed;
            }
        }
        return ErrnoCode(!path.empty() && FileStandsInTheWay(WidePath(path)) ? ENOTDIR : ENOENT);
    }
    return CreateIn(in, path.c_str() + (slash == std::string::npos ? 0 : slash + 1));
}

std::error_code OutputFile::HoldFolder() {
    return {};  // files are named by their whole paths
}

std::error_code OutputFile::WriteAt(const void* data, std::size_t size, std::int64_t offset) {
    if (file == kNoFile) {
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
        const auto piece = static_cast<DWORD>(std::min(size, kMostPerWrite));
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset));
        at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
        DWORD written = 0;
        if (!WriteFile(Handle(file), bytes, piece, &written, &at)) {
            return ErrnoCode(LastErrno());
        }
        if (written == 0) {
            return ErrnoCode(EIO);  // no progress and no reason given: do not spin
        }
        bytes += written;
        size -= written;
        offset += written;
    }
    fileSize = std::max(fileSize, offset);
    return {};
}

std::error_code OutputFile::SetDirect(bool on) {
    if (file == kNoFile) {
        return ErrnoCode(EBADF);
    }
    // Unbuffered writes are not switched on here: Windows wants sector-aligned
    // sizes and offsets for them and refuses the rest, which Wine does not
    // check, so no test here could prove them safe.
    if (on) {
        return ErrnoCode(EINVAL);
    }
    return {};
}

std::error_code OutputFile::EndAt(std::int64_t length) {
    if (file == kNoFile) {
        return ErrnoCode(EBADF);
    }
    if (length < 0) {
        return ErrnoCode(EINVAL);
    }
    if (fileSize == length) {
        return {};
    }
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = length;
    if (!SetFileInformationByHandle(Handle(file), FileEndOfFileInfo, &end, sizeof end)) {
        return ErrnoCode(LastErrno());
    }
    fileSize = length;
    return {};
}

std::error_code OutputFile::SetTimes(std::int64_t accessSeconds, std::int64_t modifySeconds) {
    if (!SetFileTimes(file, accessSeconds, modifySeconds)) {
        return ErrnoCode(file == kNoFile ? EBADF : LastErrno());
    }
    return {};
}

std::error_code OutputFile::Close() {
    if (file == kNoFile) {
        return {};
    }
    // The handle is released even when closing reports an error, so it is
    // never retried.
    const BOOL closed = CloseHandle(Handle(file));
    file = kNoFile;
    if (!closed) {
        return ErrnoCode(LastErrno());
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
    // Replaces a link standing at the name as a name, never its target.
    if (!MoveFileExW(WidePath(temporary).c_str(), WidePath(name).c_str(),
                     MOVEFILE_REPLACE_EXISTING)) {
        return ErrnoCode(LastErrno());
    }
    temporary.clear();
    return {};
}

void OutputFile::Discard() {
    BY_HANDLE_FILE_INFORMATION own{};
    const bool known = file != kNoFile && GetFileInformationByHandle(Handle(file), &own) != 0;
    if (file != kNoFile) {
        CloseHandle(Handle(file));
        file = kNoFile;
    }
    if (!temporary.empty()) {
        DeleteFileW(WidePath(temporary).c_str());
    } else if (!name.empty()) {
        // Another writer may have put its own file under the name since.
        const std::wstring wide = WidePath(name);
        BY_HANDLE_FILE_INFORMATION standing{};
        if (IdentityAt(wide, standing) &&
            (!known || (standing.dwVolumeSerialNumber == own.dwVolumeSerialNumber &&
                        standing.nFileIndexHigh == own.nFileIndexHigh &&
                        standing.nFileIndexLow == own.nFileIndexLow))) {
            DeleteFileW(wide.c_str());
        }
    }
    Forget();
}
