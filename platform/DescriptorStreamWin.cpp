#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/DescriptorStream.h"
#include "platform/WindowsPath.h"

// The descriptor is one of the C library's (from _wopen, _open_osfhandle or
// standard input's 0), read through its Windows handle. An anonymous pipe
// cannot be waited on together with an event, so a read from a pipe first
// looks for data with PeekNamedPipe, and while there is none it checks for an
// interruption every few milliseconds.

namespace {

constexpr DWORD kInterruptCheckMs = 10;

HANDLE HandleOf(int descriptor) {
    return descriptor < 0 ? INVALID_HANDLE_VALUE
                          : reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

// A pipe that can be looked into: reads may wait for data, and are watched.
// A disk file never waits, a character device (the console, NUL) is read as
// it is, and so is a pipe that PeekNamedPipe cannot look into (Wine's pipes
// from the Unix side): a stop then takes effect at the next data.
bool ReadsMayWait(int descriptor) {
    const HANDLE handle = HandleOf(descriptor);
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_PIPE) {
        return false;
    }
    DWORD available = 0;
    return PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) != 0 ||
           GetLastError() == ERROR_BROKEN_PIPE;
}

}  // namespace

DescriptorBuffer::DescriptorBuffer(int descriptor, std::size_t bufferSize)
    : descriptor(descriptor),
      mayWait(ReadsMayWait(descriptor)),
      buffer(std::max<std::size_t>(bufferSize, 1)) {
    setg(buffer.data(), buffer.data(), buffer.data());
}

DescriptorBuffer::~DescriptorBuffer() {
    if (descriptor >= 0) {
        _close(descriptor);
    }
}

void DescriptorBuffer::Interrupt() {
    interrupted.store(true);
}

void DescriptorBuffer::Fail(int systemError) {
    error = systemError;
    errno = systemError;
    throw std::ios_base::failure(std::strerror(systemError),
                                 std::error_code(systemError, std::generic_category()));
}

std::size_t DescriptorBuffer::ReadSome(char* into, std::size_t count) {
    const HANDLE handle = HandleOf(descriptor);
    if (handle == INVALID_HANDLE_VALUE) {
        Fail(EBADF);
    }
    // One ReadFile takes at most a DWORD's worth.
    const auto asked = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
    for (;;) {
        if (interrupted.load()) {
            Fail(ECANCELED);
        }
        if (mayWait) {
            DWORD available = 0;
            if (PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) == 0) {
                const DWORD failure = GetLastError();
                if (failure == ERROR_BROKEN_PIPE) {
                    return 0;  // the writer has gone: the end
                }
                Fail(ErrnoFromWindows(failure));
            }
            if (available == 0) {
                Sleep(kInterruptCheckMs);
                continue;
            }
        }
        DWORD taken = 0;
        if (ReadFile(handle, into, asked, &taken, nullptr) != 0) {
            return taken;
        }
        const DWORD failure = GetLastError();
        if (failure == ERROR_BROKEN_PIPE || failure == ERROR_HANDLE_EOF) {
            return 0;
        }
        Fail(ErrnoFromWindows(failure));
    }
}

int OpenToRead(const std::string& path) {
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    const std::wstring wide = WidePath(path);
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const int error = LastErrno();
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        errno =
            attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                ? EISDIR
                : error;
        return -1;
    }
    const int descriptor =
        _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        errno = EMFILE;
    }
    return descriptor;
}

DescriptorStream::DescriptorStream(int descriptor, std::size_t bufferSize)
    : std::istream(nullptr), buffer(descriptor, bufferSize) {
    rdbuf(&buffer);
}
