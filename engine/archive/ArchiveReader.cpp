#include "engine/archive/ArchiveReader.h"

#include <utility>

#include "engine/archive/ReaderWords.h"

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
        return Header::Entry;
    }
    entry = nullptr;
    return status == ARCHIVE_EOF ? Header::End : Header::Failed;
}

bool ArchiveReader::ReadToEnd() {
    const void* block = nullptr;
    for (;;) {
        const la_ssize_t size = Read(reader.get(), this, &block);
        if (size < 0) {
            return false;
        }
        if (size == 0) {
            return true;
        }
    }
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
    return PlainReaderWords(reader ? archive_error_string(reader.get()) : nullptr);
}
