#pragma once

// A file opened for writing, created or truncated, that owns its descriptor
// (a handle on Windows). Data is written at explicit offsets so that holes in
// sparse data stay holes. Failures are told as errno values on every system.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/FolderHandle.h"
#include "platform/NativeFile.h"

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // The descriptor moves with the object; the source is left closed.
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;

    // Creates or truncates `path` (UTF-8), or the file `name` in the open
    // folder `folder`; a symbolic link there is replaced by the file, not
    // followed. False, with `Error()` set, on failure.
    bool Open(const std::string& path);
    bool OpenIn(const FolderHandle& folder, const char* name);
    bool IsOpen() const { return file != kNoFile; }
    // The open descriptor (handle), still owned by this object.
    NativeFile Native() const { return file; }

    // Writes all `size` bytes at `offset`, retrying short writes.
    bool WriteAt(const void* data, std::size_t size, std::int64_t offset);

    // Switches direct I/O (writes around the page cache) on or off. False,
    // with `Error()` set, when the file system refuses it. While it is on,
    // `WriteAt` needs block-aligned memory, offsets and sizes. Windows
    // refuses it always (EINVAL): its files are written buffered.
    bool SetDirect(bool on);

    // Grows the file to `size` bytes when it is shorter (a trailing hole).
    bool ExtendTo(std::int64_t length);

    // Sets the last-access and last-modification times (seconds since 1970).
    // Closing the file afterwards leaves them as set.
    bool SetTimes(std::int64_t accessSeconds, std::int64_t modifySeconds);

    // Closes the file; false when the close reported an error.
    bool Close();

    // errno of the last failure, 0 when there was none.
    int Error() const { return lastError; }

private:
    NativeFile file = kNoFile;
    int lastError = 0;
    // The file was empty when opened, so its size is where the furthest
    // write ended.
    std::int64_t fileSize = 0;
};

// Removes the file at `path` (UTF-8), which this process wrote and has
// closed, so that a file that failed is not left behind under its name.
// Returns 0 or the errno of the refusal.
int RemoveOutputFile(const std::string& path);
