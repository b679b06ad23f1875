#include <windows.h>

#include "platform/FileTimes.h"

bool SetFileTimes(const NativeFile file, const std::int64_t accessSeconds,
                  const std::int64_t modifySeconds) {
    std::uint64_t access = 0;
    std::uint64_t modify = 0;
    if (file == kNoFile || !FileTimeFromUnix(accessSeconds, 0, access) ||
        !FileTimeFromUnix(modifySeconds, 0, modify)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    FILETIME accessTime{static_cast<DWORD>(access), static_cast<DWORD>(access >> 32)};
    FILETIME modifyTime{static_cast<DWORD>(modify), static_cast<DWORD>(modify >> 32)};
    return SetFileTime(static_cast<HANDLE>(file), nullptr, &accessTime, &modifyTime) != 0;
}
