#pragma once

// EntryFile: the output file of one entry while it is written, reporting
// failed writes the way the entry writer does ("write file err:PATH(reason)").

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/Diagnostics.h"
#include "platform/DirectWriter.h"
#include "platform/OutputFile.h"

class EntryFile {
public:
    // `path` (UTF-8) must outlive the EntryFile.
    EntryFile(const Diagnostics& report, bool verbose, const std::string& path);
    ~EntryFile();
    EntryFile(const EntryFile&) = delete;
    EntryFile& operator=(const EntryFile&) = delete;

    // Creates or truncates the file; false (nothing reported) when it cannot.
    bool Open();
    // The same by its `name` in the open folder `folder` (the path's last element).
    bool OpenIn(int folder, const char* name);
    // Sends the data through `writer` (around the page cache) until Finish
    // or Abandon. Call after opening.
    void WriteThrough(DirectWriter& writer);
    // Writes one block at its offset; false, reported, on failure.
    bool Write(const void* data, std::size_t size, std::int64_t offset);
    // Ends the data at `size` (a trailing hole still counts), sets the times
    // on the open file and closes it; false, reported, on failure.
    bool Finish(std::int64_t size, std::int64_t accessSeconds, std::int64_t modifySeconds);
    // Closes the file as it stands, after the entry's data failed.
    void Abandon();

private:
    bool Failed();
    bool EndDirect();

    const Diagnostics& report;
    const bool verbose;
    const std::string& path;
    OutputFile file;
    DirectWriter* direct = nullptr;
};
