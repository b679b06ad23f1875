#pragma once

// EntryWriter: puts entries on disk under the output folder, and tells how
// each one ended.
//
//   WriteFile   a regular file's data, read from the archive as it comes:
//               small files go to the writer lanes (WriterLanes) whole,
//               large ones around the page cache (DirectWriter), the rest
//               are written here
//   CopyFile    a hard link, as a copy of the file it links to
//   MakeFolder  a folder entry
//   Drain       waits for every file handed over so far
//   TakeEnded   the outcomes of files that have ended since the last call
//
// Everything is written beneath the output folder and never through a link
// (see OutputTree): folders come into being as parents of the files written
// into them. One that cannot be made, or where a link, FIFO, device, socket
// or file stands, fails the entries below it, each naming that folder (the
// topmost that could not be made) and its reason; it is not tried again
// until an entry of its own name or above it is written. A file is always
// written as a new one that takes its name when whole (see OutputFile), so
// a name holds what stood there before or the entry's whole file. A file
// that fails while it is written, or that a stop cuts short, is removed:
// what stays on disk is what was written, and the files the archive's damage
// cut short. A file still being written on another thread is waited for
// before its name (or a folder of that name) is used again, so that the
// archive's order decides: a file of the same name waits only for the
// writer that has it (none when both go to one writer lane, which writes
// them in order).

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/archive/ArchiveReader.h"
#include "engine/archive/EntryOutcome.h"
#include "engine/archive/ExtractOptions.h"
#include "engine/archive/HashSlots.h"
#include "engine/archive/OutcomeQueue.h"
#include "engine/archive/OutputTree.h"
#include "engine/archive/QueuedFile.h"
#include "engine/archive/WriterLanes.h"
#include "paths/FPath.h"
#include "platform/DirectWriter.h"

struct EntryTimes {
    std::int64_t accessSeconds = 0;
    std::int64_t modifySeconds = 0;
};

class EntryWriter {
public:
    EntryWriter(FPath outFolder, const ExtractOptions& options, std::stop_token stop);
    // Waits for every file handed over.
    ~EntryWriter();
    EntryWriter(const EntryWriter&) = delete;
    EntryWriter& operator=(const EntryWriter&) = delete;

    // Writes the current entry's data as the file `outcome.path` (relative
    // to the output folder). `outcome` says as much as is known before the
    // write (kind Written or Renamed); the writer fills in the rest and
    // hands it to TakeEnded, now or once another thread has written it.
    void WriteFile(ArchiveReader& reader, EntryOutcome outcome, EntryTimes times);
    // Writes the file `from` (relative, written whole by this run) again as
    // `outcome.path`.
    void CopyFile(const FPath& from, EntryOutcome outcome, EntryTimes times);
    // Makes the folder `outcome.path`.
    void MakeFolder(EntryOutcome outcome);

    // Whether something that is kept when asked stands at `path` (relative):
    // a file, a folder or a link, reached through folders only.
    bool Exists(const FPath& path);

    // Returns once every file handed over so far has ended.
    void Drain();
    // Appends the outcomes that have ended since the last call.
    void TakeEnded(std::vector<EntryOutcome>& into) { ended.TakeAll(into); }

    // Entries up to this size go to the writer lanes, read whole.
    static constexpr std::int64_t kLaneFileBytes = 64 * 1024;
    // The most files handed to other threads between two waits for them all,
    // which bounds the memory their paths' hashes take.
    static constexpr std::size_t kMostPending = 1 << 16;

private:
    FPath Full(const FPath& relative) const;
    // The folder a file `outcome.path` goes into, made when missing. Null,
    // with `outcome` failed, when a folder on the way cannot be made.
    std::shared_ptr<const FolderHandle> PrepareParent(EntryOutcome& outcome);
    // Fills in `outcome` as failed for `failure`.
    static void FailFor(const OutputTree::Failure& failure, EntryOutcome& outcome);
    // Waits for the writers when a file may still be pending under
    // `folder`'s name or the name of a folder above it.
    void DrainBeforeFolder(const FPath& folder);
    void WriteHere(ArchiveReader& reader, std::shared_ptr<const FolderHandle> folder,
                   EntryOutcome outcome, EntryTimes times, std::size_t pathHash);
    void Queue(ArchiveReader& reader, EntryOutcome outcome, EntryTimes times);
    // Fills in why the data of the current entry ended early.
    void NoteCut(const ArchiveReader& reader, EntryOutcome& outcome) const;
    void End(EntryOutcome&& outcome) { ended.Push(std::move(outcome)); }

    const FPath outFolder;
    const ExtractOptions& options;
    std::stop_token stop;
    OutcomeQueue ended;
    OutputTree tree;
    std::unique_ptr<WriterLanes> lanes;
    QueuedFile nextQueuedFile;  // filled, then swapped for a used one by Submit
    // Where a file another thread may still be writing is.
    enum class Pending : unsigned char { Lane, Behind };
    // Hashes of the full paths that another thread may still be writing (a
    // collision only costs a wait).
    HashSlots<Pending> pendingPaths;
    // Its buffers serve every large file in turn. Declared last: it stops
    // first, while everything a file it finishes reports to still exists.
    DirectWriter directWriter;
};
