#include "engine/archive/EntryWriter.h"

#include <cerrno>
#include <functional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/archive/EntryFile.h"
#include "platform/FileCopy.h"
#include "platform/InTheWay.h"
#include "platform/InputFile.h"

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

EntryWriter::EntryWriter(FPath outFolder, const ExtractOptions& options, std::stop_token stop)
    : outFolder(std::move(outFolder)),
      options(options),
      stop(std::move(stop)),
      tree(this->outFolder.Utf8()) {
    if (options.writerThreads > 0) {
        lanes = std::make_unique<WriterLanes>(tree.Root(), ended);
        if (lanes->Start(options.writerThreads)) {
            lanes.reset();  // no threads to be had: this thread writes everything
        }
    }
}

EntryWriter::~EntryWriter() {
    Drain();
}

FPath EntryWriter::Full(const FPath& relative) const {
    FPath full = outFolder;
    full.Append(relative);
    return full;
}

bool EntryWriter::Exists(const FPath& path) {
    int error = 0;
    const auto folder = tree.Find(path.Parent().Utf8(), error);
    if (!folder) {
        return false;  // the write tells why
    }
    // A FIFO, device or socket is not kept: the write names it.
    const int standing = WhatStandsIn(*folder, path.Filename().Utf8().c_str());
    return standing == EEXIST || standing == EISDIR || standing == kLinkInTheWay;
}

void EntryWriter::FailFor(const OutputTree::Failure& failure, EntryOutcome& outcome) {
    outcome.kind = OutcomeKind::Failed;
    outcome.systemError = failure.error;
    outcome.folder = FPath::FromUtf8(failure.folder);
}

std::shared_ptr<const FolderHandle> EntryWriter::PrepareParent(EntryOutcome& outcome) {
    // Folders come into being as parents of the files written into them.
    const FPath parent = outcome.path.Parent();
    const std::string folder = parent.Utf8();
    if (auto held = tree.Held(folder)) {
        return held;
    }
    DrainBeforeFolder(Full(parent));
    OutputTree::Failure failure;
    auto reached = tree.Reach(folder, failure);
    if (!reached) {
        FailFor(failure, outcome);
    }
    return reached;
}

void EntryWriter::WriteFile(ArchiveReader& reader, EntryOutcome outcome, EntryTimes times) {
    auto folder = PrepareParent(outcome);
    if (!folder) {
        return End(std::move(outcome));  // the archive reader skips the data
    }
    tree.ForgetUnmade(outcome.path.Utf8());
    // Files still being written by another thread are known by the hash of
    // their path: an entry of the same name waits for the writer that has
    // it. A lane writes the files of one path in order: one for a lane
    // needs no wait for a lane.
    const std::size_t pathHash = HashOf(Full(outcome.path).Text());
    const bool toLane = lanes && outcome.size <= kLaneFileBytes;
    if (pendingPaths.Size() >= kMostPending) {
        // So many pending that their hashes would cost memory: the writers
        // catch up first.
        Drain();
    } else if (const Pending* const pending = pendingPaths.Find(pathHash)) {
        if (*pending == Pending::Behind) {
            directWriter.Wait();
        } else if (!toLane) {
            lanes->DrainLaneOf(outcome.path.Utf8());
        }
    }
    if (toLane) {
        *pendingPaths.Insert(pathHash, Pending::Lane).first = Pending::Lane;
        Queue(reader, std::move(outcome), times);
        return;
    }
    WriteHere(reader, std::move(folder), std::move(outcome), times, pathHash);
}

void EntryWriter::WriteHere(ArchiveReader& reader, std::shared_ptr<const FolderHandle> folder,
                            EntryOutcome outcome, EntryTimes times, std::size_t pathHash) {
    EntryFile file;
    if (const std::error_code created =
            file.CreateIn(*folder, outcome.path.Filename().Utf8().c_str())) {
        outcome.kind = OutcomeKind::Failed;
        outcome.systemError = created.value();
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
            NoteCut(reader, outcome);
            // What came stays on disk when the archive broke off; a stop
            // leaves nothing half written.
            if (outcome.cut == CutReason::Stopped) {
                file.Discard();
            } else {
                file.Abandon();
            }
            return End(std::move(outcome));
        }
        if (data == ArchiveReader::Data::End) {
            // The library reports the end of the data with the end offset.
            if (!behind) {
                if (const std::error_code finished =
                        file.Finish(offset, times.accessSeconds, times.modifySeconds)) {
                    file.Discard();
                    outcome.kind = OutcomeKind::Failed;
                    outcome.systemError = finished.value();
                }
                return End(std::move(outcome));
            }
            *pendingPaths.Insert(pathHash, Pending::Behind).first = Pending::Behind;
            file.FinishBehind(
                offset, times.accessSeconds, times.modifySeconds, std::move(folder),
                [this, outcome = std::move(outcome)](std::error_code failure) mutable {
                    if (failure) {
                        outcome.kind = OutcomeKind::Failed;
                        outcome.systemError = failure.value();
                    }
                    End(std::move(outcome));
                });
            return;
        }
        if (const std::error_code written = file.Write(block, size, offset)) {
            file.Discard();
            outcome.kind = OutcomeKind::Failed;
            outcome.systemError = written.value();
            return End(std::move(outcome));
        }
    }
}

void EntryWriter::Queue(ArchiveReader& reader, EntryOutcome outcome, EntryTimes times) {
    QueuedFile& file = nextQueuedFile;
    file.Clear();
    file.path = outcome.path.Utf8();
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
            // The lane writes what came and reports the file as cut short
            // (or, stopped, removes it).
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
    auto folder = PrepareParent(outcome);
    if (!folder) {
        return End(std::move(outcome));
    }
    tree.ForgetUnmade(outcome.path.Utf8());
    const std::size_t pathHash = HashOf(full.Text());
    if (pendingPaths.Contains(pathHash) || pendingPaths.Contains(HashOf(source.Text()))) {
        Drain();
    }
    const auto failed = [this, &outcome](int error) {
        outcome.kind = OutcomeKind::Failed;
        outcome.systemError = error != 0 ? error : EIO;
        End(std::move(outcome));
    };
    // The file this run wrote, read back through folders only.
    int folderError = 0;
    const auto sourceFolder = tree.Find(from.Parent().Utf8(), folderError);
    if (!sourceFolder) {
        return failed(folderError);
    }
    InputFile in;
    if (const std::error_code opened = in.OpenIn(*sourceFolder, from.Filename().Utf8().c_str())) {
        return failed(opened.value());
    }
    EntryFile file;
    if (const std::error_code created =
            file.CreateIn(*folder, outcome.path.Filename().Utf8().c_str())) {
        return failed(created.value());
    }
    // The system's copy: blocks shared where the file system can, holes
    // kept as holes.
    const CopyResult copy = CopyFileData(in.Native(), file.Native(), stop);
    if (copy.stopped) {
        file.Discard();  // a stop leaves nothing half written
        outcome.kind = OutcomeKind::CutShort;
        outcome.cut = CutReason::Stopped;
        return End(std::move(outcome));
    }
    if (copy.error != 0) {
        file.Discard();
        return failed(copy.error);
    }
    outcome.size = copy.size;
    if (const std::error_code finished =
            file.Finish(copy.size, times.accessSeconds, times.modifySeconds)) {
        file.Discard();
        return failed(finished.value());
    }
    End(std::move(outcome));
}

void EntryWriter::MakeFolder(EntryOutcome outcome) {
    const FPath folder = WithoutTrailingSlashes(outcome.path);
    DrainBeforeFolder(Full(folder));
    // A folder entry tries its own folder again, whatever came before.
    const std::string relative = folder.Utf8();
    tree.ForgetUnmade(relative);
    OutputTree::Failure failure;
    if (!tree.Reach(relative, failure)) {
        // Named as a folder that could not be made (its own or one above
        // it), with the entries below it that fail for it. A file in the
        // way of the folder itself is told as what making it answers.
        FailFor(failure, outcome);
        if (failure.error == ENOTDIR && failure.folder == relative) {
            outcome.systemError = EEXIST;
        }
    }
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
