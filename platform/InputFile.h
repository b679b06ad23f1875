#pragma once

// InputFile: a file of the output folder read back (a hard link's copy comes
// from the file this run wrote), opened by its name in an open folder and
// never through a link: only a regular file standing there is read.

#include <system_error>

#include "platform/FolderHandle.h"
#include "platform/NativeFile.h"

class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens the file `name` in `folder` for reading; the failure as an errno
    // value (ErrnoCode) when it cannot: a code of InTheWay.h when a link,
    // FIFO, device or socket stands there, EISDIR for a folder.
    std::error_code OpenIn(const FolderHandle& folder, const char* name);

    bool IsOpen() const { return file != kNoFile; }
    NativeFile Native() const { return file; }

private:
    NativeFile file = kNoFile;
};
