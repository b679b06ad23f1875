#pragma once

// ArchiveExtractor: the entry loop of an extraction. It reads the archive in
// the top layer of a backup's payload and gives every entry exactly one
// outcome:
//
//   type      compared by value; regular files are written, folders when
//             asked for, a hard link to a file this run wrote becomes a copy
//             of it, everything else is skipped with its type
//   path      the entry's name made relative and safe (EntryPath), moved
//             under "clone/" from a second copy of an app on
//             (CloneSeparator), numbered when another entry has that path
//             already (OutputNames)
//   write     by the EntryWriter
//   report    each outcome to the ExtractSink, on this thread, in archive
//             order (an outcome that comes early waits for those before it)
//
// A stop request ends the run between entries or inside one (the entry then
// is cut short); every thread is joined and every outcome told before
// Extract returns.

#include <archive_entry.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "engine/archive/ArchiveReader.h"
#include "engine/archive/CloneSeparator.h"
#include "engine/archive/EntryOutcome.h"
#include "engine/archive/EntryWriter.h"
#include "engine/archive/ExtractOptions.h"
#include "engine/archive/ExtractSink.h"
#include "engine/archive/ExtractTotals.h"
#include "engine/archive/OutputNames.h"
#include "engine/stream/BlockStream.h"
#include "paths/FPath.h"

class ArchiveExtractor {
public:
    ArchiveExtractor(BlockStream& blocks, const ExtractOptions& options);
    ~ArchiveExtractor();
    ArchiveExtractor(const ArchiveExtractor&) = delete;
    ArchiveExtractor& operator=(const ArchiveExtractor&) = delete;

    // Writes the entries under `outFolder` (an existing folder). Throws
    // EngineError when no archive can be recognised in the stream; every
    // later failure is an outcome or the end reason in the totals.
    ExtractTotals Extract(const FPath& outFolder, ExtractSink& sink, std::stop_token stop = {});
    // Reads the entries and tells each one as Extract would, writing nothing:
    // the files it would write end as Written (or Renamed).
    ExtractTotals List(ExtractSink& sink, std::stop_token stop = {});

private:
    ExtractTotals Run(const FPath& outFolder, ExtractSink& sink, std::stop_token stop);
    // One entry, from its header to its outcome (or its hand-over to a writer).
    void Handle(struct archive_entry* entry);
    // The caller's hooks; false when one leaves the entry out.
    bool PassesFilters(FPath& path) const;
    // Gives the entry its output path; false when it is skipped (told) instead.
    bool ClaimPath(EntryOutcome& outcome);
    // Gives the entry its path and tells that it begins; false when there is
    // nothing to write (skipped, or a listing, and told).
    bool StartWrite(EntryOutcome& outcome, std::int64_t modified);
    void HandleFile(EntryOutcome& outcome, struct archive_entry* entry);
    void HandleHardLink(EntryOutcome& outcome, struct archive_entry* entry);
    // Takes `outcome` as known: reported now, or once the outcomes of the
    // entries before it are. For outcomes of the entry writer, see
    // ReportFinishedWrites.
    void ReportInOrder(EntryOutcome&& outcome);
    // Counts `outcome` and tells it to the sink.
    void Report(const EntryOutcome& outcome);
    // Reports the outcomes of the writes the entry writer has finished since
    // last time.
    void ReportFinishedWrites();
    // Reports every outcome still waiting, gaps or not (the run has ended).
    void ReportAllWaiting();
    void EndWith(EndReason reason);

    BlockStream& blocks;
    const ExtractOptions& options;

    // The state of one run.
    ExtractSink* sink = nullptr;
    std::optional<ArchiveReader> reader;
    std::optional<EntryWriter> writer;  // absent when listing
    std::optional<OutputNames> names;
    std::optional<CloneSeparator> clones;
    ExtractTotals totals;
    std::vector<EntryOutcome> endedOutcomes;
    std::int64_t nextEntry = 0;     // the place of the next entry read
    std::int64_t nextReported = 0;  // the place of the next outcome to report
    // Outcomes known before those of earlier entries, by place.
    std::map<std::int64_t, EntryOutcome> waiting;
    // Where the clone section begins (the entry's place and path), until told.
    std::optional<std::pair<std::int64_t, FPath>> cloneStart;
};
