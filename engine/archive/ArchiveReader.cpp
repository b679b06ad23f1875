#include "engine/archive/ArchiveReader.h"

#include <algorithm>
#include <utility>

#include "engine/archive/ReaderMessages.h"

void ArchiveReader::Free::operator()(struct archive* handle) const {
    archive_read_close(handle);
    archive_read_free(handle);
}

ArchiveReader::ArchiveReader(BlockStream& blocks, std::stop_token stop, PositionObserver observer)
    : blocks(blocks), stop(std::move(stop)), observer(std::move(observer)) {}

ArchiveReader::~ArchiveReader() = default;

la_ssize_t ArchiveReader::Read(struct archive*, void* client, const void** block) {
    // The library calls back through C frames: nothing may be thrown through them.
    auto& self = *static_cast<ArchiveReader*>(client);
    if (self.stop.stop_requested()) {
        self.stopped = true;
        return ARCHIVE_FATAL;
    }
    try {
        self.KeepCurrent();
        self.headerNames.LetGo();
        const Block next = self.blocks.ReadBlock();
        self.position = next.sourcePosition;
        self.headerNames.Show(next.bytes);
        if (self.observer) {
            self.observer(self.position);
        }
        if (next.bytes.empty() && self.stop.stop_requested()) {
            // An end that comes with a stop (the feeding program was stopped
            // by the same Ctrl-C) is the stop, not a cut archive.
            self.stopped = true;
            return ARCHIVE_FATAL;
        }
        self.current = next.bytes;
        self.streamEnded = next.bytes.empty();
        *block = next.bytes.data();
        return static_cast<la_ssize_t>(next.bytes.size());
    } catch (const EngineError& error) {
        // A read that fails once a stop was asked for was ended by the stop
        // (a read waiting on a pipe is interrupted): it is no damage.
        if (self.stop.stop_requested()) {
            self.stopped = true;
            return ARCHIVE_FATAL;
        }
        self.streamError = error;
    } catch (const std::exception& error) {
        self.streamError = EngineError(EngineErrc::Internal, error.what());
    } catch (...) {
        self.streamError = EngineError(EngineErrc::Internal, "unknown error");
    }
    return ARCHIVE_FATAL;
}

void ArchiveReader::KeepCurrent() {
    if (current.size() >= kKept) {
        kept.assign(current.substr(current.size() - kKept));
    } else {
        kept.append(current);
        // Trimmed now and then, not at every block: small blocks stay cheap.
        if (kept.size() > 2 * kKept) {
            kept.erase(0, kept.size() - kKept);
        }
    }
    currentStart += static_cast<std::int64_t>(current.size());
    current = {};
}

bool ArchiveReader::Open() {
    reader.reset(archive_read_new());
    if (!reader) {
        throw EngineError(EngineErrc::Internal, "out of memory");
    }
    archive_read_support_format_all(reader.get());
    archive_read_support_filter_all(reader.get());
#ifdef _WIN32
    // Windows has no UTF-8 locale for the library's narrow names: it gives
    // pax names (UTF-8) correctly only through its wide call, and would read
    // the raw bytes of ustar and cpio names in the OEM code page. Told that
    // those are UTF-8 too (as Android writes them), it decodes every name into
    // its wide form, which the entry loop takes on Windows.
    archive_read_set_options(reader.get(), "hdrcharset=UTF-8");
#endif
    if (archive_read_open(reader.get(), this, nullptr, Read, nullptr) == ARCHIVE_OK) {
        // The library opens an empty stream as an empty archive; it holds none.
        if (streamEnded && currentStart == 0) {
            throw EngineError(EngineErrc::NoArchive, "the payload is empty");
        }
        return true;
    }
    if (streamError) {
        throw *streamError;
    }
    if (stopped) {
        return false;
    }
    throw EngineError(EngineErrc::NoArchive, ErrorText());
}

ArchiveReader::Header ArchiveReader::NextHeader() {
    int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_RETRY) {
        status = archive_read_next_header(reader.get(), &entry);
    }
    names.reset();
    headerWarning.clear();
    if (status == ARCHIVE_WARN && entry != nullptr) {
        // The entry is there: a name the library could not convert (taken
        // as it stands), a malformed field it passed over.
        headerWarning = PlainHeaderWarning(archive_error_string(reader.get()));
        status = ARCHIVE_OK;
    }
    if (status == ARCHIVE_OK) {
        // Only a tar archive read as it stands has its headers where the
        // library's position says.
        if ((archive_format(reader.get()) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_TAR &&
            archive_filter_count(reader.get()) == 1) {
            names = headerNames.NamesAt(archive_read_header_position(reader.get()));
        }
        return lastHeader = Header::Entry;
    }
    entry = nullptr;
    return lastHeader = status == ARCHIVE_EOF ? Header::End : Header::Failed;
}

namespace {

bool FormatIs(struct archive* reader, int format) {
    return (archive_format(reader) & ARCHIVE_FORMAT_BASE_MASK) == format;
}

// Whether the library reads the stream through a decoder of its own (an
// archive compressed once more inside the payload).
bool Decodes(struct archive* reader) {
    return archive_filter_count(reader) > 1;
}

}  // namespace

bool ArchiveReader::EndMarkerMissing() const {
    if (!reader || stopped || streamError) {
        return false;
    }
    const std::int64_t consumed = archive_filter_bytes(reader.get(), 0);
    const bool tar = FormatIs(reader.get(), ARCHIVE_FORMAT_TAR);
    if (lastHeader == Header::End) {
        // The tar reader ends at a zero block, taking the second one with
        // it, and also where the data ends at a block boundary: then it took
        // nothing after the position of the header it looked for.
        return tar && consumed - archive_read_header_position(reader.get()) < 512;
    }
    // Other readers fail where a header should follow; when the data ended
    // just there, the entries before it came whole and the end is missing.
    // (The tar reader ends there instead: its failures are damage.)
    const std::int64_t handed = currentStart + static_cast<std::int64_t>(current.size());
    return lastHeader == Header::Failed && !tar && streamEnded && !Decodes(reader.get()) &&
           consumed == handed;
}

std::int64_t ArchiveReader::EndInStream() const {
    if (!reader || Decodes(reader.get()) ||
        !(FormatIs(reader.get(), ARCHIVE_FORMAT_TAR) ||
          FormatIs(reader.get(), ARCHIVE_FORMAT_CPIO))) {
        return -1;
    }
    const std::int64_t end = archive_filter_bytes(reader.get(), 0);
    const std::int64_t keptStart = currentStart - static_cast<std::int64_t>(kept.size());
    return end >= keptStart ? end : -1;
}

std::int64_t ArchiveReader::FirstDataAt(std::int64_t from) const {
    const std::int64_t keptStart = currentStart - static_cast<std::int64_t>(kept.size());
    const auto first = [](std::string_view bytes, std::int64_t start, std::int64_t at) {
        const std::size_t skip = static_cast<std::size_t>(
            std::clamp<std::int64_t>(at - start, 0, static_cast<std::int64_t>(bytes.size())));
        const auto found = std::find_if(bytes.begin() + static_cast<std::ptrdiff_t>(skip),
                                        bytes.end(), [](char byte) { return byte != 0; });
        return found == bytes.end() ? std::int64_t{-1} : start + (found - bytes.begin());
    };
    const std::int64_t before = first(kept, keptStart, from);
    return before >= 0 ? before : first(current, currentStart, from);
}

bool ArchiveReader::ReadToEnd() {
    // The archive's end, when the bytes after it can be looked at: those
    // the library has read ahead, then the rest as it comes.
    const std::int64_t end = EndInStream();
    std::int64_t data = end >= 0 ? FirstDataAt(end) : -1;
    const void* block = nullptr;
    for (;;) {
        const la_ssize_t size = Read(reader.get(), this, &block);
        if (size < 0) {
            return false;
        }
        if (size == 0) {
            break;
        }
        if (end >= 0 && data < 0) {
            data = FirstDataAt(currentStart);
        }
    }
    if (data >= 0) {
        dataAfterEnd = currentStart - data;
    }
    return true;
}

ArchiveReader::Data ArchiveReader::ReadData(const void*& block, std::size_t& size,
                                            std::int64_t& offset) {
    la_int64_t at = 0;
    const int status = archive_read_data_block(reader.get(), &block, &size, &at);
    offset = at;
    if (status == ARCHIVE_OK) {
        return Data::Block;
    }
    return status == ARCHIVE_EOF ? Data::End : Data::Failed;
}

std::string ArchiveReader::ErrorText() const {
    if (streamError) {
        return streamError->what();
    }
    if (stopped) {
        return "stopped";
    }
    return PlainReaderError(reader ? archive_error_string(reader.get()) : nullptr);
}
