#pragma once

// ArchiveReader: libarchive's reader over the top layer of a backup's
// payload. It owns the library handle, takes blocks from the stream as the
// library asks for them, and keeps what made a read fail: the stream's own
// error, a stop request, or the library's words. The names of a tar entry
// come from the archive's own header bytes (TarHeaderNames), not as the
// library converted them.

#include <archive.h>
#include <archive_entry.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "engine/EngineError.h"
#include "engine/archive/TarHeaderNames.h"
#include "engine/stream/BlockStream.h"

class ArchiveReader {
public:
    enum class Header { Entry, End, Failed };
    enum class Data { Block, End, Failed };

    using PositionObserver = std::function<void(std::int64_t position)>;

    // `observer` is told the backup position after every block taken.
    ArchiveReader(BlockStream& blocks, std::stop_token stop, PositionObserver observer = {});
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    // Recognises the archive format in the first blocks; false when a stop
    // came first. Throws EngineError: NoArchive when no format fits, or the
    // stream's own error.
    bool Open();

    // The next entry's header; a header the library asks to retry (a damaged
    // header block it skipped) is read once more. A header the library warns
    // about is an entry still: see HeaderWarning.
    Header NextHeader();
    struct archive_entry* Entry() const {
        return entry;
    }
    // The current entry's names as the archive's bytes; absent when they
    // cannot be read there (not a tar archive, a header chain too long),
    // and the library's stand.
    const std::optional<TarNames>& Names() const { return names; }
    // What the library warned of in the current entry's header, in plain
    // words; empty when nothing, or only that a name or owner could not be
    // converted (the entry loop decodes names itself, owners are not used).
    const std::string& HeaderWarning() const { return headerWarning; }

    // After the end of the archive: reads the stream to its end, so that
    // damage after the archive (or at the end of the compressed or encrypted
    // data) is found, and a pipe is read out. False when a read failed or a
    // stop came (StreamError, Stopped).
    bool ReadToEnd();

    // The next block of the current entry's data, at its offset in the file.
    // At the end, `offset` is where the data ends.
    Data ReadData(const void*& block, std::size_t& size, std::int64_t& offset);

    // Why the last read failed: the stream's error, a stop, or the library's.
    bool Stopped() const { return stopped; }
    const std::optional<EngineError>& StreamError() const { return streamError; }
    // Why the reader stopped, in plain words (never the library's own texts).
    std::string ErrorText() const;

    // How far into the backup file the blocks taken so far reach.
    std::int64_t Position() const { return position; }

private:
    static la_ssize_t Read(struct archive*, void* client, const void** block);

    struct Free {
        void operator()(struct archive* reader) const;
    };

    BlockStream& blocks;
    std::stop_token stop;
    PositionObserver observer;
    std::unique_ptr<struct archive, Free> reader;
    struct archive_entry* entry = nullptr;
    TarHeaderNames headerNames;
    std::optional<TarNames> names;
    std::string headerWarning;
    std::optional<EngineError> streamError;
    bool stopped = false;
    std::int64_t position = 0;
};
