/*
 * Turns file entries into a tar stream: libarchive formats the headers and bodies, and WriteToSink
 * passes the resulting bytes to the BackupFileWriter. The constructor opens the archive, Add
 * writes one whole file, and Close must follow the last Add. The archive keeps only a pointer to
 * the sink, so the sink must outlive it.
 */
#include "TarStream.h"

#include <archive_entry.h>

#include <stdexcept>
#include <string>

namespace {

la_ssize_t WriteToSink(archive*, void* sink, const void* data, std::size_t size) {
    try {
        static_cast<BackupFileWriter*>(sink)->Write(data, size);
    } catch (const std::exception&) {
        // An exception must not unwind through libarchive's C code, so it becomes -1, which
        // libarchive reports as an error and Check throws again.
        return -1;
    }
    return static_cast<la_ssize_t>(size);
}

struct EntryFree {
    void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};

}  // namespace

TarStream::TarStream(BackupFileWriter& sink) : writer(archive_write_new()) {
    if (!writer) {
        throw std::runtime_error("archive_write_new failed");
    }
    Check(archive_write_set_format_pax_restricted(writer.get()), "set format");
    // Keeps libarchive from padding the last block to its full size.
    Check(archive_write_set_bytes_in_last_block(writer.get(), 1), "set last block");
    Check(archive_write_open2(writer.get(), &sink, nullptr, WriteToSink, nullptr, nullptr), "open");
}

void TarStream::Add(const FileEntry& file) {
    std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
    archive_entry_set_pathname_utf8(entry.get(), file.path.c_str());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(file.size));
    archive_entry_set_mtime(entry.get(), file.mtime, 0);
    archive_entry_set_uid(entry.get(), 10123);
    archive_entry_set_gid(entry.get(), 10123);
    Check(archive_write_header(writer.get(), entry.get()), file.path.c_str());

    Content content(file.kind, file.seed, file.size);
    while (const std::size_t got = content.Read(chunk.data(), chunk.size())) {
        if (archive_write_data(writer.get(), chunk.data(), got) != static_cast<la_ssize_t>(got)) {
            // The header has already promised file.size bytes, so a short write ends the run too.
            Check(ARCHIVE_FATAL, file.path.c_str());
        }
    }
}

void TarStream::Close() {
    Check(archive_write_close(writer.get()), "close");
}

void TarStream::Check(int status, const char* what) {
    // Warnings also throw, since ARCHIVE_WARN is not ARCHIVE_OK.
    if (status != ARCHIVE_OK) {
        const char* error = archive_error_string(writer.get());
        throw std::runtime_error(std::string("tar: ") + what + ": " +
                                 (error != nullptr ? error : "failed"));
    }
}
