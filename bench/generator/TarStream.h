#pragma once

// A pax-restricted tar archive (ustar headers, with a pax header only for an
// entry that needs one: a name that is non-ASCII or too long, or a size of
// 8 GiB or more, which the ustar size field cannot hold and libarchive then
// records as a pax `size`) written through libarchive into a
// BackupFileWriter. File bodies stream through in chunks.

#include <archive.h>

#include <memory>
#include <vector>

#include "BackupFileWriter.h"
#include "FileEntry.h"

class TarStream {
public:
    explicit TarStream(BackupFileWriter& sink);
    TarStream(const TarStream&) = delete;
    TarStream& operator=(const TarStream&) = delete;

    void Add(const FileEntry& entry);
    // Writes the end-of-archive blocks.
    void Close();

private:
    struct ArchiveFree {
        void operator()(archive* writer) const { archive_write_free(writer); }
    };

    void Check(int status, const char* what);

    std::unique_ptr<archive, ArchiveFree> writer;
    std::vector<char> chunk = std::vector<char>(1024 * 1024);
};
