#pragma once

// EntryFile: the output file of one entry while it is written, keeping the
// errno of the first thing that failed. The file is always a new one (see
// OutputFile): it takes its name, replacing what stood there, once it is
// finished.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <system_error>

#include "platform/DirectWriter.h"
#include "platform/FolderHandle.h"
#include "platform/OutputFile.h"

class EntryFile {
public:
    EntryFile() = default;
    // A file handed to a DirectWriter and not finished is dropped there.
    ~EntryFile();
    EntryFile(const EntryFile&) = delete;
    EntryFile& operator=(const EntryFile&) = delete;

    // Creates the file `name` in `folder`, which must stay open until the
    // file is finished or discarded; the failure when it cannot.
    std::error_code CreateIn(const FolderHandle& folder, const char* name);
    // Hands the open file to `writer` (around the page cache): the writes,
    // the end and any failure go through it from now on.
    void WriteThrough(DirectWriter& writer);
    // Writes one block at its offset; the failure, if any.
    std::error_code Write(const void* data, std::size_t size, std::int64_t offset);
    // Ends the data at `size` (a trailing hole still counts), sets the times
    // on the open file, closes it and gives it its name; the failure, if any
    // (the file is then still there: see Discard).
    std::error_code Finish(std::int64_t size, std::int64_t accessSeconds,
                           std::int64_t modifySeconds);
    // The same for a file handed to a DirectWriter, which may finish it
    // later on its own thread; `done` is told the outcome there, after a
    // file that could not be finished has been removed. `folder` (the one
    // the file is in) is held until then.
    void FinishBehind(std::int64_t size, std::int64_t accessSeconds, std::int64_t modifySeconds,
                      std::shared_ptr<const FolderHandle> folder, DirectWriter::Done done);
    // Closes the file as it stands and gives it its name, after the entry's
    // data ended early: the bytes that came are kept.
    void Abandon();
    // After a failure, or when the file is not wanted (the run was stopped):
    // closes the file and removes it, so that nothing is left of it and what
    // stood at its name stays.
    void Discard();

    // The open file, for data copied into it by the system (before Finish;
    // not once handed to a DirectWriter).
    NativeFile Native() const { return file.Native(); }

private:
    OutputFile file;
    DirectWriter* direct = nullptr;
};
