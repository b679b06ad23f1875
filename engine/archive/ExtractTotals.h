#pragma once

// The totals of one run over a backup's entries, and why the run ended.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/EngineError.h"
#include "paths/FPath.h"

enum class EndReason {
    Complete,        // the archive was read to its end
    ArchiveDamaged,  // the archive reader could not go on (a damaged header)
    PayloadDamaged,  // the backup's payload ended damaged or cut short
    Stopped,         // the caller asked the run to stop
    NoEndMarker,     // the data ended at an entry's end, without the archive's end marker
};

// A folder that could not be made, told once for all the entries that were
// to go in it or below it.
struct UnmadeFolder {
    FPath path;  // relative to the output folder
    int systemError = 0;
    std::int64_t entries = 0;  // entries not written because of it
};

struct ExtractTotals {
    std::int64_t written = 0;  // renamed files included
    std::int64_t renamed = 0;
    std::int64_t cutShort = 0;
    std::int64_t failed = 0;
    std::int64_t skipped = 0;      // folder entries not asked for are not among them
    std::int64_t kept = 0;         // files already there, kept when asked (not among the skipped)
    std::int64_t foldersLeft = 0;  // folder entries skipped because folders were not asked for
    std::int64_t filtered = 0;     // entries the caller's filter left out (not among the skipped)
    EndReason end = EndReason::Complete;
    // The reader's or decoder's own words for an early end.
    std::string endDetail;
    // PayloadDamaged: what is wrong, the byte of the backup file where it was
    // found (-1 when not known), and whether it came after the end of the
    // archive (every entry was read before it).
    PayloadFault fault = PayloadFault::Unknown;
    std::int64_t faultOffset = -1;
    bool afterArchive = false;
    // Bytes after the end of the compressed stream, ignored (no damage), and
    // whether they begin a second compressed stream.
    std::int64_t trailingBytes = 0;
    bool trailingStream = false;
    // Bytes after the archive's end marker from the first that is not zero
    // (zeros pad an archive to its record size) to the end, ignored.
    std::int64_t afterEndMarker = 0;
    // In the order they were first met.
    std::vector<UnmadeFolder> unmadeFolders;

    // Entries that could not be written: failed or cut short.
    std::int64_t NotWritten() const { return failed + cutShort; }
    bool Whole() const { return end == EndReason::Complete && NotWritten() == 0; }
};
