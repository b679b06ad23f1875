#pragma once

// A file opened for writing, always a new one, that owns its descriptor (a
// handle on Windows). Data is written at explicit offsets so that holes in
// sparse data stay holes. Each operation returns an empty error code on
// success, else the failure as an errno value (ErrnoCode) on every system.
//
// A file is never written into where one stands already: it is created under
// its name when nothing is there, else under a temporary name in the same
// folder (".dravik-" and random letters, made anew), which replaces what
// stood there when the file is closed. So the name holds the old file or the
// new one, never a mixture, whatever else writes there meanwhile.

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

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

    // Creates the file `name` in the open folder `folder`, which must stay
    // open until the file is closed or discarded (see HoldFolder). A regular
    // file or a symbolic link standing there is replaced as a name when the
    // file is closed, never written into or followed; a folder there fails
    // with EISDIR, a FIFO, device or socket with its code of InTheWay.h,
    // untouched.
    std::error_code CreateIn(const FolderHandle& folder, const char* name);
    // The same for `path` (UTF-8), its folder reached by its path.
    std::error_code Open(const std::string& path);
    // Holds a handle of its own on the folder, so that the file can be closed
    // or discarded after the caller's FolderHandle is gone.
    std::error_code HoldFolder();
    bool IsOpen() const { return file != kNoFile; }
    // The open descriptor (handle), still owned by this object.
    NativeFile Native() const { return file; }

    // Writes all `size` bytes at `offset`, retrying short writes.
    std::error_code WriteAt(const void* data, std::size_t size, std::int64_t offset);

    // Switches direct I/O (writes around the page cache) on or off; fails
    // when the file system refuses it. While it is on,
    // `WriteAt` needs block-aligned memory, offsets and sizes. Windows
    // refuses it always (EINVAL): its files are written buffered.
    std::error_code SetDirect(bool on);

    // Makes the file `length` bytes long: a trailing hole when the writes
    // ended before it, and whatever was written past it cut off (a malformed
    // sparse entry can give data beyond the size it states).
    std::error_code EndAt(std::int64_t length);

    // Sets the last-access and last-modification times (seconds since 1970).
    // Closing the file afterwards leaves them as set.
    std::error_code SetTimes(std::int64_t accessSeconds, std::int64_t modifySeconds);

    // Closes the file and, when it was written under a temporary name, gives
    // it its own, replacing what stood there. When either failed the file is
    // still there (see Discard).
    std::error_code Close();
    // Closes the file and removes it under whichever name it has, so that
    // nothing is left of it and what stood there before stays. A file
    // created under its own name is removed only while that name is still it.
    void Discard();

private:
    // Creates the file under a new temporary name in `folder`.
    std::error_code CreateTemporary(const FolderHandle& folder);
    // Gives the file written under `temporary` its name.
    std::error_code TakeName();
    // Lets go of the folder and the names, once the file is done with.
    void Forget();

    NativeFile file = kNoFile;
    // The file was empty when opened, so its size is where the furthest
    // write ended.
    std::int64_t fileSize = 0;
    // The folder it is in (Linux; owned once held) and its name there. On
    // Windows `name` and `temporary` are whole paths.
    NativeFile folder = kNoFile;
    bool ownsFolder = false;
    std::string name;
    // The name it is written under until it is closed; empty when that is
    // `name` itself.
    std::string temporary;
};
