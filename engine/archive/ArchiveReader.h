#pragma once

// Owner of one libarchive read handle: closed and freed on destruction.

#include <archive.h>

#include <memory>

struct ArchiveReadFree {
    void operator()(struct archive* reader) const {
        archive_read_close(reader);
        archive_read_free(reader);
    }
};

using ArchiveReader = std::unique_ptr<struct archive, ArchiveReadFree>;
