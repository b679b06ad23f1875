#include "engine/archive/EntryWriter.h"

#include <cerrno>
#include <functional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/archive/EntryFile.h"
#include "platform/FileChecks.h"
#include "platform/FileCopy.h"
#include "platform/Folders.h"

namespace {

std::size_t HashOf(std::u16string_view text) {
    return std::hash<std::u16string_view>{}(text);
}

// A folder entry's path without the slashes its name ends in.
FPath WithoutTrailingSlashes(const FPath& path) {
    std::u16string_view text = path.Text();
    while (!text.empty() && text.back() == u'/') {
        text.remove_suffix(1);
    }
    return FPath(text);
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

bool EntryWriter::PrepareParent(const FPath& full, EntryOutcome& outcome) {
    // Folders come into being as parents of the files written into them.
    // A folder this run has made or found is not asked about again.
    const FPath parent = full.Parent();
    if (knownFolders.contains(parent.Text())) {
        return true;
    }
    DrainBeforeFolder(parent);
    if (unmadeFolders.empty() && parent.IsDirectory()) {
        knownFolders.insert(parent.Text());
        return true;
    }
    return MakeFolders(outcome.path.Parent(), outcome);
}

bool EntryWriter::MakeFolders(const FPath& folder, EntryOutcome& outcome) {
    const std::u16string& text = folder.Text();
    for (std::size_t end = 0; end < text.size(); ++end) {
        end = text.find(u'/', end);
        if (end == std::u16string::npos) {
            end = text.size();
        }
        const FPath relative(std::u16string_view(text).substr(0, end));
        if (relative.empty() || relative.Text().back() == u'/') {
            continue;  // an empty element
        }
        const FPath full = Full(relative);
        if (knownFolders.contains(full.Text())) {
            continue;
        }
        int error = 0;
        if (const auto unmade = unmadeFolders.find(full.Text()); unmade != unmadeFolders.end()) {
            error = unmade->second.error;  // not tried again
        } else {
            // One call for a folder made or found (the usual cases).
            error = CreateFolder(full.Utf8());
            if (error == 0) {
                knownFolders.insert(full.Text());
                continue;
            }
            const bool first = relative.Text().find(u'/') == std::u16string::npos;
            if (first && (error == ENOENT || error == ENOTDIR)) {
                // The output folder itself is gone or no folder: that is no
                // folder below it, and the entry's own open tells why.
                return true;
            }
            if (error == EEXIST) {
                // A file (or a link, ...) in the way: "Not a directory", as
                // Linux tells it when a file below it is opened.
                error = ENOTDIR;
            }
            unmadeFolders.emplace(full.Text(), Unmade{relative, error});
        }
        outcome.kind = OutcomeKind::Failed;
        outcome.systemError = error;
        outcome.folder = relative;
        return false;
    }
    return true;
}

void EntryWriter::ForgetUnmade(const FPath& full) {
    if (unmadeFolders.empty()) {
        return;
    }
    const std::u16string& text = full.Text();
    std::erase_if(unmadeFolders, [&text](const auto& unmade) {
        const std::u16string& folder = unmade.first;
        return folder.starts_with(text) &&
               (folder.size() == text.size() || folder[text.size()] == u'/');
    });
}

void EntryWriter::WriteFile(ArchiveReader& reader, EntryOutcome outcome, EntryTimes times) {
    const FPath full = Full(outcome.path);
    if (!PrepareParent(full, outcome)) {
        return End(std::move(outcome));  // the archive reader skips the data
    }
    ForgetUnmade(full);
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
                    file.Discard();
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
            file.Discard();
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
    if (!PrepareParent(full, outcome)) {
        return End(std::move(outcome));
    }
    ForgetUnmade(full);
    const std::size_t pathHash = HashOf(full.Text());
    if (pendingPaths.Contains(pathHash) || pendingPaths.Contains(HashOf(source.Text()))) {
        Drain();
    }
    const auto failed = [this, &outcome](int error) {
        outcome.kind = OutcomeKind::Failed;
        outcome.systemError = error != 0 ? error : EIO;
        End(std::move(outcome));
    };
    // The file this run wrote, never a link put in its place since.
    CopySource in;
    if (!in.Open(source.Utf8())) {
        return failed(in.Error());
    }
    const std::string path = full.Utf8();
    EntryFile file(path);
    if (!file.Open()) {
        return failed(file.Error());
    }
    // The system's copy: blocks shared where the file system can, holes
    // kept as holes.
    const CopyResult copy = CopyFileData(in.Native(), file.Native(), stop);
    if (copy.stopped) {
        file.Abandon();
        outcome.kind = OutcomeKind::CutShort;
        outcome.cut = CutReason::Stopped;
        return End(std::move(outcome));
    }
    if (copy.error != 0) {
        file.Discard();
        return failed(copy.error);
    }
    outcome.size = copy.size;
    if (!file.Finish(copy.size, times.accessSeconds, times.modifySeconds)) {
        file.Discard();
        return failed(file.Error());
    }
    End(std::move(outcome));
}

void EntryWriter::MakeFolder(EntryOutcome outcome) {
    const FPath folder = WithoutTrailingSlashes(outcome.path);
    const FPath full = Full(folder);
    DrainBeforeFolder(full);
    // A folder entry tries its own folder again, whatever came before.
    ForgetUnmade(full);
    if (!full.IsDirectory()) {
        if (!knownFolders.contains(full.Parent().Text()) &&
            !MakeFolders(folder.Parent(), outcome)) {
            return End(std::move(outcome));
        }
        const int error = CreateFolder(full.Utf8());  // EEXIST: a file in the way
        if (error != 0) {
            // Named as a folder that could not be made, with the entries
            // below it that fail for it.
            unmadeFolders.emplace(full.Text(), Unmade{folder, error});
            outcome.kind = OutcomeKind::Failed;
            outcome.systemError = error;
            outcome.folder = folder;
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
