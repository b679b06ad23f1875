#pragma once

// ArchiveReader: libarchive's reader over the top layer of a backup's
// payload. It owns the library handle, takes blocks from the stream as the
// library asks for them, and keeps what made a read fail: the stream's own
// error, a stop request, or the library's words. The names of a tar entry
// come from the archive's own header bytes (TarHeaderNames), not as the
// library converted them. At the end it tells how the archive ended: with
// its end marker or without, and what lies after it.

#include <archive.h>
#include <archive_entry.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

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

    // After NextHeader gave End, or failed while the stream had given all it
    // had: whether the archive stopped at the end of an entry without its end
    // marker (a tar's zero blocks, a cpio's trailer entry), as a backup cut
    // short between two entries does.
    bool EndMarkerMissing() const;

    // After the end of the archive: reads the stream to its end, so that
    // damage after the archive (or at the end of the compressed or encrypted
    // data) is found, and a pipe is read out. False when a read failed or a
    // stop came (StreamError, Stopped).
    bool ReadToEnd();
    // After ReadToEnd that followed End: the bytes of a tar or cpio archive
    // after its end marker, from the first one that is not zero (zeros pad
    // an archive to its record size) to the end of the stream; 0 when all are
    // zeros, or when the library decoded the stream itself (its positions are
    // not the stream's then).
    std::int64_t DataAfterEnd() const { return dataAfterEnd; }

    // The next block of the current entry's data, at its offset in the file.
    // At the end, `offset` is where the data ends.
    Data ReadData(const void*& block, std::size_t& size, std::int64_t& offset);

    // Why the last read failed: the stream's error, a stop, or the library's.
    bool Stopped() const { return stopped; }
    const std::optional<EngineError>& StreamError() const { return streamError; }
    // Why the reader stopped, in plain words (never the library's own texts).
    std::string ErrorText() const;

private:
    static la_ssize_t Read(struct archive*, void* client, const void** block);
    // Keeps the end of the last block before the next one is read.
    void KeepCurrent();
    // Where the archive ended in the stream, when the stream's bytes after
    // it are still at hand to look at; -1 otherwise.
    std::int64_t EndInStream() const;
    // The first byte that is not zero at `from` or after it among the bytes
    // at hand, -1 when there is none.
    std::int64_t FirstDataAt(std::int64_t from) const;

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
    Header lastHeader = Header::Entry;

    // The stream as handed to the library: the last block, where it begins,
    // and the end of what came before it (so that the library's own read
    // ahead across blocks can be followed back).
    static constexpr std::size_t kKept = 4096;
    std::string_view current;
    std::int64_t currentStart = 0;
    std::string kept;  // the last bytes before `current`: kKept or more, when there were
    bool streamEnded = false;
    std::int64_t dataAfterEnd = 0;
};
