#include <functional>
#include <string_view>

#include "engine/archive/ArchiveExtractor.h"
#include "engine/archive/EntryFile.h"
#include "engine/archive/WriterLanes.h"

bool ArchiveExtractor::WriteEntry(FPath& full) {
    if (extractDirectories && (archive_entry_filetype(entry) & AE_IFDIR) != 0) {
        DrainWritersBeforeFolder(full);
        if (!full.IsDirectory()) {
            full.CreateDirectories();
        }
        if (!full.IsDirectory()) {
            if (verbose) {
                diagnostics.Print("create directory err:%s \n", full.Utf8().c_str());
            }
            return false;
        }
        ++writtenHere;
        return true;
    }

    // Folders come into being as parents of the files written into them.
    // A folder this extraction has made or found is not asked about again.
    const FPath parent = full.Parent();
    if (!knownFolders.contains(parent.Text())) {
        DrainWritersBeforeFolder(parent);
        if (parent.IsDirectory() || !parent.CreateDirectories()) {
            knownFolders.insert(parent.Text());
        }
    }
    // Files still being written by another thread are known by the hash of
    // their path: an entry of the same name waits for them.
    const std::size_t pathHash = std::hash<std::u16string_view>{}(full.Text());
    if (queuedPaths.contains(pathHash)) {
        DrainWriters();
    }
    if (lanes && EntrySize() <= kLaneFileBytes) {
        queuedPaths.insert(pathHash);
        QueueFileData(full);
        return true;  // counted by the lane that writes it
    }
    switch (WriteFileData(full)) {
        case FileOutcome::Written:
            ++writtenHere;
            return true;
        case FileOutcome::Behind:
            queuedPaths.insert(pathHash);
            return true;  // counted when the direct writer has finished it
        case FileOutcome::Failed:
            break;
    }
    return false;
}

ArchiveExtractor::FileOutcome ArchiveExtractor::WriteFileData(const FPath& full) {
    const std::string path = full.Utf8();
    EntryFile file(diagnostics, verbose, path);
    if (!file.Open()) {
        return FileOutcome::Failed;
    }
    const bool behind = directWriteFrom > 0 && EntrySize() >= directWriteFrom;
    if (behind) {
        file.WriteThrough(directWriter);
    }
    // Each library block goes straight to the file at its own offset.
    for (;;) {
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        const int status = archive_read_data_block(reader.get(), &block, &size, &offset);
        if (status == ARCHIVE_EOF) {
            // The library reports the end of the data with the end offset.
            const std::int64_t atime = archive_entry_atime(entry);
            const std::int64_t mtime = archive_entry_mtime(entry);
            if (!behind) {
                return file.Finish(offset, atime, mtime) ? FileOutcome::Written
                                                         : FileOutcome::Failed;
            }
            file.FinishBehind(offset, atime, mtime, [this](bool written) {
                (written ? writtenBehind : failedBehind).fetch_add(1, std::memory_order_relaxed);
            });
            return FileOutcome::Behind;
        }
        if (status != ARCHIVE_OK) {
            ReportDataError();
            file.Abandon();
            return FileOutcome::Failed;
        }
        if (!file.Write(block, size, offset)) {
            return FileOutcome::Failed;
        }
    }
}

void ArchiveExtractor::QueueFileData(const FPath& full) {
    QueuedFile& file = nextQueuedFile;
    file.path = full.Utf8();
    file.accessSeconds = archive_entry_atime(entry);
    file.modifySeconds = archive_entry_mtime(entry);
    for (;;) {
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        const int status = archive_read_data_block(reader.get(), &block, &size, &offset);
        if (status == ARCHIVE_EOF) {
            file.size = offset;
            break;
        }
        if (status != ARCHIVE_OK) {
            // The lane writes what came and counts the file as failed.
            ReportDataError();
            file.dataComplete = false;
            break;
        }
        file.Append(offset, block, size);
    }
    lanes->Submit(file);
}

void ArchiveExtractor::ReportDataError() const {
    if (verbose) {
        const char* error = archive_error_string(reader.get());
        diagnostics.Print("archive_read_data_block(%s) \n", error ? error : "(null)");
    }
}

void ArchiveExtractor::DrainWriters() {
    if (lanes) {
        lanes->Drain();
    }
    directWriter.Wait();
    queuedPaths.clear();
}

void ArchiveExtractor::DrainWritersBeforeFolder(const FPath& folder) {
    // Creating the folder (or one above it) must come after a queued file of
    // the same name, which then wins as it would have in archive order.
    if (queuedPaths.empty()) {
        return;
    }
    std::u16string_view text = folder.Text();
    while (!text.empty() && text.back() == u'/') {
        text.remove_suffix(1);
    }
    while (!text.empty()) {
        if (queuedPaths.contains(std::hash<std::u16string_view>{}(text))) {
            DrainWriters();
            return;
        }
        const std::size_t slash = text.rfind(u'/');
        if (slash == std::u16string_view::npos) {
            return;
        }
        text = text.substr(0, slash);
    }
}
