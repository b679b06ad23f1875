#include "engine/archive/ArchiveExtractor.h"

#include <optional>

#include "platform/ScopedUtf8Locale.h"

namespace {

// The library calls back through C frames: nothing may be thrown through them.

int OpenTrampoline(struct archive*, void* client) {
    auto& self = *static_cast<ArchiveExtractor*>(client);
    try {
        return self.openCallback ? self.openCallback() : ARCHIVE_OK;
    } catch (...) {
        return ARCHIVE_FATAL;
    }
}

la_ssize_t ReadTrampoline(struct archive*, void* client, const void** block) {
    auto& self = *static_cast<ArchiveExtractor*>(client);
    try {
        return self.readCallback ? static_cast<la_ssize_t>(self.readCallback(block))
                                 : ARCHIVE_FATAL;
    } catch (...) {
        return ARCHIVE_FATAL;
    }
}

int CloseTrampoline(struct archive*, void* client) {
    auto& self = *static_cast<ArchiveExtractor*>(client);
    try {
        return self.closeCallback ? self.closeCallback() : ARCHIVE_OK;
    } catch (...) {
        return ARCHIVE_FATAL;
    }
}

}  // namespace

ArchiveExtractor::ArchiveExtractor() = default;
ArchiveExtractor::~ArchiveExtractor() = default;

bool ArchiveExtractor::Open(ReadCallable read, StatusCallable open, StatusCallable close) {
    fileCount = 0;
    writtenHere = 0;
    failedHere = 0;
    writtenBehind = 0;
    failedBehind = 0;
    reader.reset(archive_read_new());
    if (!reader) {
        return false;
    }
    archive_read_support_format_all(reader.get());
    archive_read_support_filter_all(reader.get());
    openCallback = std::move(open);
    closeCallback = std::move(close);
    readCallback = std::move(read);

    std::optional<ScopedUtf8Locale> utf8;
    if (utf8Names) {
        utf8.emplace();
    }
    if (archive_read_open(reader.get(), this, OpenTrampoline, ReadTrampoline, CloseTrampoline) !=
        ARCHIVE_OK) {
        if (verbose) {
            const char* error = archive_error_string(reader.get());
            diagnostics.Print("open archive stream err(%s). \n", error ? error : "(null)");
        }
        return false;
    }
    return true;
}
