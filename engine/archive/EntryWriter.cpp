#include "engine/archive/EntryWriter.h"

#include <cerrno>
#include <fstream>
#include <functional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/archive/EntryFile.h"
#include "platform/FileChecks.h"

namespace {

std::size_t HashOf(std::u16string_view text) {
    return std::hash<std::u16string_view>{}(text);
}

}  // namespace

EntryWriter::EntryWriter(FPath outDir, const ExtractOptions& options, std::stop_token stop)
    : outDir(std::move(outDir)), options(options), stop(std::move(stop)) {
    if (options.writerThreads > 0) {
        try {
            lanes = std::make_unique<WriterLanes>(options.writerThreads, ended);
        } catch (const std::system_error&) {
            lanes.reset();  // no threads to be had: this thread writes everything
        }
    }
}

EntryWriter::~EntryWriter() {
    Drain();
}

FPath EntryWriter::Full(const FPath& relative) const {
    FPath full = outDir;
    full.Append(relative);
    return full;
}

bool EntryWriter::Exists(const FPath& path) const {
    return AnythingAt(Full(path).Utf8());
}

void EntryWriter::PrepareParent(const FPath& full) {
    // Folders come into being as parents of the files written into them.
    // A folder this run has made or found is not asked about again; one that
    // cannot be made shows in the error of the file's own open.
    const FPath parent = full.Parent();
    if (knownFolders.contains(parent.Text())) {
        return;
    }
    DrainBeforeFolder(parent);
    if (parent.IsDirectory() || !parent.CreateDirectories()) {
        knownFolders.insert(parent.Text());
    }
}

void EntryWriter::WriteFile(ArchiveReader& reader, EntryOutcome outcome, EntryTimes times) {
    const FPath full = Full(outcome.path);
    PrepareParent(full);
    // Files still being written by another thread are known by the hash of
    // their path: an entry of the same name waits for them.
    const std::size_t pathHash = HashOf(full.Text());
    if (pendingPaths.Contains(pathHash)) {
        Drain();
    }
    if (lanes && outcome.size <= kLaneFileBytes) {
        pendingPaths.Insert(pathHash, true);
        Queue(reader, full, std::move(outcome), times);
        return;
    }
    WriteHere(reader, full, std::move(outcome), times, pathHash);
}

void EntryWriter::WriteHere(ArchiveReader& reader, const FPath& full, EntryOutcome outcome,
                            EntryTimes times, std::size_t pathHash) {
    const std::string path = full.Utf8();
    EntryFile file(path);
    if (!file.Open()) {
        outcome.kind = OutcomeKind::Failed;
        outcome.systemError = file.Error();
        return End(std::move(outcome));
    }
    const bool behind = options.directWriteFrom > 0 && outcome.size >= options.directWriteFrom;
    if (behind) {
        file.WriteThrough(directWriter);
    }
    // Each library block goes straight to the file at its own offset.
    for (;;) {
        const void* block = nullptr;
        std::size_t size = 0;
        std::int64_t offset = 0;
        const ArchiveReader::Data data = reader.ReadData(block, size, offset);
        if (data == ArchiveReader::Data::Failed) {
            // What came stays on disk; the entry is not written.
            file.Abandon();
            NoteCut(reader, outcome);
            return End(std::move(outcome));
        }
        if (data == ArchiveReader::Data::End) {
            // The library reports the end of the data with the end offset.
            if (!behind) {
                if (!file.Finish(offset, times.accessSeconds, times.modifySeconds)) {
                    outcome.kind = OutcomeKind::Failed;
                    outcome.systemError = file.Error();
                }
                return End(std::move(outcome));
            }
            pendingPaths.Insert(pathHash, true);
            file.FinishBehind(
                offset, times.accessSeconds, times.modifySeconds,
                [this, outcome = std::move(outcome)](bool written, int error) mutable {
                    if (!written) {
                        outcome.kind = OutcomeKind::Failed;
                        outcome.systemError = error;
                    }
                    End(std::move(outcome));
                });
            return;
        }
        if (!file.Write(block, size, offset)) {
            outcome.kind = OutcomeKind::Failed;
            outcome.systemError = file.Error();
            return End(std::move(outcome));
        }
    }
}

void EntryWriter::Queue(ArchiveReader& reader, const FPath& full, EntryOutcome outcome,
                        EntryTimes times) {
    QueuedFile& file = nextQueuedFile;
    file.Clear();
    file.path = full.Utf8();
    file.accessSeconds = times.accessSeconds;
    file.modifySeconds = times.modifySeconds;
    for (;;) {
        const void* block = nullptr;
        std::size_t size = 0;
        std::int64_t offset = 0;
        const ArchiveReader::Data data = reader.ReadData(block, size, offset);
        if (data == ArchiveReader::Data::End) {
            file.size = offset;
            break;
        }
        if (data == ArchiveReader::Data::Failed) {
            // The lane writes what came and reports the file as cut short.
            file.dataComplete = false;
            NoteCut(reader, outcome);
            break;
        }
        file.Append(offset, block, size);
    }
    file.outcome = std::move(outcome);
    lanes->Submit(file);
}

void EntryWriter::CopyFile(const FPath& from, EntryOutcome outcome, EntryTimes times) {
    const FPath source = Full(from);
    const FPath full = Full(outcome.path);
    if (source.Text() == full.Text()) {
        return End(std::move(outcome));  // a link to itself: the bytes are there
    }
    PrepareParent(full);
    const std::size_t pathHash = HashOf(full.Text());
    if (pendingPaths.Contains(pathHash) || pendingPaths.Contains(HashOf(source.Text()))) {
        Drain();
    }
    const auto failed = [this, &outcome](int error) {
        outcome.kind = OutcomeKind::Failed;
        outcome.systemError = error != 0 ? error : EIO;
        End(std::move(outcome));
    };
    std::ifstream in(source.Native(), std::ios::binary);
    if (!in) {
        return failed(errno);
    }
    const std::string path = full.Utf8();
    EntryFile file(path);
    if (!file.Open()) {
        return failed(file.Error());
    }
    std::vector<char> buffer(kCopyBytes);
    std::int64_t offset = 0;
    for (;;) {
        if (stop.stop_requested()) {
            file.Abandon();
            outcome.kind = OutcomeKind::CutShort;
            outcome.cut = CutReason::Stopped;
            return End(std::move(outcome));
        }
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got > 0 && !file.Write(buffer.data(), got, offset)) {
            return failed(file.Error());
        }
        offset += static_cast<std::int64_t>(got);
        if (in.eof()) {
            break;
        }
        if (!in) {
            file.Abandon();
            return failed(errno);
        }
    }
    outcome.size = offset;
    if (!file.Finish(offset, times.accessSeconds, times.modifySeconds)) {
        return failed(file.Error());
    }
    End(std::move(outcome));
}

void EntryWriter::MakeFolder(EntryOutcome outcome) {
    const FPath full = Full(outcome.path);
    DrainBeforeFolder(full);
    if (!full.IsDirectory()) {
        const std::error_code error = full.CreateDirectories();
        if (!full.IsDirectory()) {
            outcome.kind = OutcomeKind::Failed;
            outcome.systemError = error ? error.value() : EEXIST;
            return End(std::move(outcome));
        }
    }
    knownFolders.insert(full.Text());
    End(std::move(outcome));
}

void EntryWriter::NoteCut(const ArchiveReader& reader, EntryOutcome& outcome) const {
    outcome.kind = OutcomeKind::CutShort;
    if (reader.Stopped()) {
        outcome.cut = CutReason::Stopped;
    } else if (reader.StreamError()) {
        outcome.cut = CutReason::PayloadDamaged;
        outcome.fault = reader.StreamError()->Fault();
    } else {
        outcome.cut = CutReason::ArchiveDamaged;
    }
    outcome.detail = reader.ErrorText();
}

void EntryWriter::Drain() {
    if (lanes) {
        lanes->Drain();
    }
    directWriter.Wait();
    pendingPaths.Clear();
}

void EntryWriter::DrainBeforeFolder(const FPath& folder) {
    // Creating the folder (or one above it) must come after a queued file of
    // the same name, which then wins as it would have in archive order.
    if (pendingPaths.Empty()) {
        return;
    }
    std::u16string_view text = folder.Text();
    while (!text.empty() && text.back() == u'/') {
        text.remove_suffix(1);
    }
    while (!text.empty()) {
        if (pendingPaths.Contains(HashOf(text))) {
            Drain();
            return;
        }
        const std::size_t slash = text.rfind(u'/');
        if (slash == std::u16string_view::npos) {
            return;
        }
        text = text.substr(0, slash);
    }
}
