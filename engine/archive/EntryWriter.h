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
// Folders come into being as parents of the files written into them; a
// folder this run has made or found is not asked about again. One that
// cannot be made fails the entries below it, each naming that folder (the
// topmost that could not be made) and its reason; it is not tried again
// until an entry of its own name or above it is written. A file that fails
// while it is written is removed: what stays on disk is what was written,
// and the files cut short. A file still
// being written on another thread is waited for before its name (or a folder
// of that name) is used again, so that the archive's order decides.

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/archive/ArchiveReader.h"
#include "engine/archive/EntryOutcome.h"
#include "engine/archive/ExtractOptions.h"
#include "engine/archive/HashSlots.h"
#include "engine/archive/OutcomeQueue.h"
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
    EntryWriter(FPath outDir, const ExtractOptions& options, std::stop_token stop);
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

    // Whether a file is there already at `path` (relative).
    bool Exists(const FPath& path) const;

    // Returns once every file handed over so far has ended.
    void Drain();
    // Appends the outcomes that have ended since the last call.
    void TakeEnded(std::vector<EntryOutcome>& into) { ended.TakeAll(into); }

    // Entries up to this size go to the writer lanes, read whole.
    static constexpr std::int64_t kLaneFileBytes = 64 * 1024;

private:
    FPath Full(const FPath& relative) const;
    // Makes the parent folder of `full` (the entry `outcome.path`) ready for
    // a file; false, with `outcome` failed, when a folder on the way cannot
    // be made.
    bool PrepareParent(const FPath& full, EntryOutcome& outcome);
    // Makes every missing folder of `folder` (relative), from the output
    // folder down. False, with `outcome` failed and naming the first folder
    // that cannot be made, when one cannot.
    bool MakeFolders(const FPath& folder, EntryOutcome& outcome);
    // Something is written at `full`: folders that could not be made there
    // or below it are tried again when next needed.
    void ForgetUnmade(const FPath& full);
    // Waits for the writers when a file may still be pending under
    // `folder`'s name or the name of a folder above it.
    void DrainBeforeFolder(const FPath& folder);
    void WriteHere(ArchiveReader& reader, const FPath& full, EntryOutcome outcome, EntryTimes times,
                   std::size_t pathHash);
    void Queue(ArchiveReader& reader, const FPath& full, EntryOutcome outcome, EntryTimes times);
    // Fills in why the data of the current entry ended early.
    void NoteCut(const ArchiveReader& reader, EntryOutcome& outcome) const;
    void End(EntryOutcome&& outcome) { ended.Push(std::move(outcome)); }

    const FPath outDir;
    const ExtractOptions& options;
    std::stop_token stop;
    OutcomeQueue ended;
    // Folders that this run has made or found in place.
    std::unordered_set<std::u16string> knownFolders;
    // Folders that could not be made, by full path: relative path and errno.
    struct Unmade {
        FPath folder;
        int error = 0;
    };
    std::unordered_map<std::u16string, Unmade> unmadeFolders;
    std::unique_ptr<WriterLanes> lanes;
    QueuedFile nextQueuedFile;  // filled, then swapped for a used one by Submit
    // Hashes of the full paths that another thread may still be writing (a
    // collision only costs a wait).
    HashSlots<bool> pendingPaths;
    // Its buffers serve every large file in turn. Declared last: it stops
    // first, while everything a file it finishes reports to still exists.
    DirectWriter directWriter;
};
