#pragma once

// InputFile: a file of the output folder read back (a hard link's copy comes
// from the file this run wrote), opened by its name in an open folder and
// never through a link: only a regular file standing there is read.

#include <cstddef>
#include <cstdint>

#include "platform/FolderHandle.h"
#include "platform/NativeFile.h"

class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens the file `name` in `folder` for reading. False, with `Error()`
    // set, when it cannot: a code of InTheWay.h when a link, FIFO, device or
    // socket stands there, EISDIR for a folder.
    bool OpenIn(const FolderHandle& folder, const char* name);
    // Reads up to `size` bytes: how many came, 0 at the end, -1 on failure.
    std::int64_t Read(void* data, std::size_t size);

    bool IsOpen() const { return file != kNoFile; }
    NativeFile Native() const { return file; }
    // errno of the last failure, 0 when there was none.
    int Error() const { return lastError; }

private:
    NativeFile file = kNoFile;
    int lastError = 0;
};
