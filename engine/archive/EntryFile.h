#pragma once

// EntryFile: the output file of one entry while it is written, keeping the
// errno of the first thing that failed.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/DirectWriter.h"
#include "platform/FolderHandle.h"
#include "platform/OutputFile.h"

class EntryFile {
public:
    // `path` (UTF-8) must outlive the EntryFile.
    explicit EntryFile(const std::string& path);
    ~EntryFile();
    EntryFile(const EntryFile&) = delete;
    EntryFile& operator=(const EntryFile&) = delete;

    // Creates or truncates the file; false when it cannot.
    bool Open();
    // The same by its `name` in the open folder `folder` (the path's last element).
    bool OpenIn(const FolderHandle& folder, const char* name);
    // Hands the open file to `writer` (around the page cache): the writes,
    // the end and any failure go through it from now on.
    void WriteThrough(DirectWriter& writer);
    // Writes one block at its offset; false on failure.
    bool Write(const void* data, std::size_t size, std::int64_t offset);
    // Ends the data at `size` (a trailing hole still counts), sets the times
    // on the open file and closes it; false on failure (the file is then
    // still there: see Discard).
    bool Finish(std::int64_t size, std::int64_t accessSeconds, std::int64_t modifySeconds);
    // The same for a file handed to a DirectWriter, which may finish it
    // later on its own thread; `done` is told the outcome there, after a
    // file that could not be finished has been removed.
    void FinishBehind(std::int64_t size, std::int64_t accessSeconds, std::int64_t modifySeconds,
                      DirectWriter::Done done);
    // Closes the file as it stands, after the entry's data ended early.
    void Abandon();
    // After a failure: closes the file and removes it, so that nothing is
    // left under its name but files that were written (or cut short). Only a
    // file this object opened is removed; `Error()` keeps the first failure.
    void Discard();

    // The open file, for data copied into it by the system (before Finish;
    // not once handed to a DirectWriter).
    NativeFile Native() const { return file.Native(); }

    // errno of the first failure, 0 when there was none.
    int Error() const { return error; }

private:
    bool Failed();

    const std::string& path;
    OutputFile file;
    DirectWriter* direct = nullptr;
    bool opened = false;
    int error = 0;
};
