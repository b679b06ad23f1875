#pragma once

// ExtractSink: how an extraction tells its caller what it does. Every call
// comes on the thread that runs the extraction; outcomes of files written on
// other threads are handed over to it and told in archive order.

#include <cstdint>
#include <string>

#include "engine/archive/EntryOutcome.h"
#include "engine/archive/ExtractTotals.h"
#include "paths/FPath.h"

// What is known of an entry when it begins.
struct EntryInfo {
    const FPath& path;        // its final relative path
    const std::string& name;  // its name as the archive gives it (UTF-8 where it is)
    EntryType type = EntryType::File;
    std::int64_t size = 0;
    std::int64_t modified = 0;  // modification time, seconds since 1970 (UTC)
};

class ExtractSink {
public:
    virtual ~ExtractSink() = default;

    // An entry that will be written, with its final relative path, before
    // it is written (or, when only listing, instead).
    virtual void EntryStarting(const EntryInfo& /*entry*/) {}
    // The one outcome of an entry, once it is known, in archive order: an
    // entry written on another thread is told after the entries before it
    // and before those after it, which may have started in the meantime.
    virtual void EntryEnded(const EntryOutcome& /*outcome*/) {}
    // A second copy of an app begins with the entry whose final path is
    // `manifest` (clone/apps/.../_manifest): it and everything after it go
    // under "clone/". Told just before that entry's outcome.
    virtual void CloneFound(const FPath& /*manifest*/) {}
    // How far into the backup file the archive reader has come, with the
    // totals so far. Called after each block the reader takes.
    virtual void Progress(std::int64_t /*backupBytes*/, const ExtractTotals& /*sofar*/) {}
};
