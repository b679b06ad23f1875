#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/FileCopy.h"
#include "platform/WindowsPath.h"

namespace {

HANDLE Handle(NativeFile file) {
    return static_cast<HANDLE>(file);
}

}  // namespace

namespace {

// What the pieces go through between reads and writes.
constexpr DWORD kReadBytes = DWORD{1} << 20;

// One allocated range of the source: [start, end).
struct Range {
    std::int64_t start = 0;
    std::int64_t end = 0;
};

// The allocated ranges of `file` below `size`, in order; the whole file as
// one range, and `known` false, when the file system cannot tell them.
std::vector<Range> AllocatedRanges(HANDLE file, std::int64_t size, bool& known) {
    known = false;
    std::vector<Range> ranges;
    std::vector<FILE_ALLOCATED_RANGE_BUFFER> answer(64);
    std::int64_t from = 0;
    while (from < size) {
        FILE_ALLOCATED_RANGE_BUFFER asked{};
        asked.FileOffset.QuadPart = from;
        asked.Length.QuadPart = size - from;
        DWORD bytes = 0;
        const BOOL whole =
            DeviceIoControl(file, FSCTL_QUERY_ALLOCATED_RANGES, &asked, sizeof asked, answer.data(),
                            static_cast<DWORD>(answer.size() * sizeof answer[0]), &bytes, nullptr);
        if (!whole && GetLastError() != ERROR_MORE_DATA) {
            return {Range{0, size}};
        }
        const std::size_t count = bytes / sizeof answer[0];
        if (!whole && count == 0) {
            return {Range{0, size}};  // more to tell, yet nothing told: do not spin
        }
        for (std::size_t i = 0; i < count; ++i) {
            const std::int64_t start = std::max(answer[i].FileOffset.QuadPart, from);
            const std::int64_t end =
                std::min(answer[i].FileOffset.QuadPart + answer[i].Length.QuadPart, size);
            if (start < end) {
                ranges.push_back(Range{start, end});
            }
        }
        if (whole) {
            known = true;
            break;
        }
        const std::int64_t next =
            answer[count - 1].FileOffset.QuadPart + answer[count - 1].Length.QuadPart;
        if (next <= from) {
            return {Range{0, size}};  // an answer that goes nowhere
        }
        from = next;
    }
    known = true;  // (an empty file, or the last range told with more data)
    return ranges;
}

OVERLAPPED At(std::int64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset));
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    return at;
}

// The pieces of zeros left unwritten are whole blocks of this size.
constexpr DWORD kZeroBlock = DWORD{64} << 10;

bool AllZeros(const char* bytes, DWORD size) {
    return size == 0 || (bytes[0] == 0 && std::memcmp(bytes, bytes + 1, size - 1) == 0);
}

// Writes `size` bytes at `offset`; 0 or an errno value.
int WriteAll(HANDLE to, const char* bytes, DWORD size, std::int64_t offset) {
    DWORD done = 0;
    while (done < size) {
        OVERLAPPED at = At(offset + done);
        DWORD written = 0;
        if (!WriteFile(to, bytes + done, size - done, &written, &at)) {
            return LastErrno();
        }
        if (written == 0) {
            return EIO;  // no progress and no reason given: do not spin
        }
        done += written;
    }
    return 0;
}

// Writes what was read at `offset` but for its blocks of zeros.
int WriteButZeros(HANDLE to, const char* bytes, DWORD size, std::int64_t offset) {
    DWORD block = 0;
    while (block < size) {
        // A run of blocks with data, up to the next block of zeros.
        DWORD run = block;
        while (run < size && !AllZeros(bytes + run, std::min(kZeroBlock, size - run))) {
            run += std::min(kZeroBlock, size - run);
        }
        if (run > block) {
            if (const int error = WriteAll(to, bytes + block, run - block, offset + block)) {
                return error;
            }
        }
        block = run + std::min(kZeroBlock, size - run);
    }
    return 0;
}

// Reads [start, end) of `from` and writes it at the same offsets of `to`,
// but for blocks of zeros when `skipZeros`; 0 or an errno value.
int CopyRange(HANDLE from, HANDLE to, std::int64_t start, std::int64_t end, bool skipZeros,
              std::vector<char>& buffer) {
    while (start < end) {
        const auto wanted = static_cast<DWORD>(std::min<std::int64_t>(end - start, kReadBytes));
        OVERLAPPED readAt = At(start);
        DWORD got = 0;
        if (!ReadFile(from, buffer.data(), wanted, &got, &readAt)) {
            return GetLastError() == ERROR_HANDLE_EOF ? EIO : LastErrno();
        }
        if (got == 0) {
            return EIO;  // the source is shorter than it was when the copy began
        }
        const int error = skipZeros ? WriteButZeros(to, buffer.data(), got, start)
                                    : WriteAll(to, buffer.data(), got, start);
        if (error != 0) {
            return error;
        }
        start += got;
    }
    return 0;
}

}  // namespace

CopyResult CopyFileData(NativeFile from, NativeFile to, std::stop_token stop,
                        const CopyProgress& progress) {
    CopyResult result;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(Handle(from), &info)) {
        result.error = LastErrno();
        return result;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        result.error = EISDIR;
        return result;
    }
    if (GetFileType(Handle(from)) != FILE_TYPE_DISK) {
        result.error = EINVAL;
        return result;
    }
    result.size =
        static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
    if (stop.stop_requested()) {
        result.stopped = true;
        return result;
    }
    bool known = false;
    const std::vector<Range> ranges = AllocatedRanges(Handle(from), result.size, known);
    std::int64_t allocated = 0;
    for (const Range& range : ranges) {
        allocated += range.end - range.start;
    }
    if (allocated < result.size || !known) {
        // Where the target cannot be sparse, the end of file below gives
        // its holes as zeros all the same.
        DWORD ignored = 0;
        DeviceIoControl(Handle(to), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    }
    std::vector<char> buffer(kReadBytes);
    std::int64_t copied = 0;
    for (const Range& range : ranges) {
        for (std::int64_t start = range.start; start < range.end;) {
            if (stop.stop_requested()) {
                result.stopped = true;
                return result;
            }
            const std::int64_t end = std::min(range.end, start + kCopySliceBytes);
            const int error = CopyRange(Handle(from), Handle(to), start, end, !known, buffer);
            if (error != 0) {
                result.error = error;
                return result;
            }
            copied += end - start;
            start = end;
            if (progress) {
                progress(copied);
            }
        }
    }
    FILE_END_OF_FILE_INFO endOfFile{};
    endOfFile.EndOfFile.QuadPart = result.size;
    if (!SetFileInformationByHandle(Handle(to), FileEndOfFileInfo, &endOfFile, sizeof endOfFile)) {
        result.error = LastErrno();
    }
    return result;
}
