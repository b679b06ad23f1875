#pragma once

// ExtractSink: how an extraction tells its caller what it does. Every call
// comes on the thread that runs the extraction, in order; outcomes of files
// written on other threads are handed over to it.

#include <cstdint>

#include "engine/archive/EntryOutcome.h"
#include "engine/archive/ExtractTotals.h"
#include "paths/FPath.h"

class ExtractSink {
public:
    virtual ~ExtractSink() = default;

    // An entry's final relative path, before it is written (or, when only
    // listing, instead). `size` is the entry's size.
    virtual void EntryStarted(const FPath& /*path*/, std::int64_t /*size*/) {}
    // The one outcome of an entry; files written on other threads end later
    // than the entries after them may start.
    virtual void EntryEnded(const EntryOutcome& /*outcome*/) {}
    // A second copy of the first app begins: it and everything after it go
    // under "clone/".
    virtual void CloneFound() {}
    // How far into the backup file the archive reader has come, with the
    // totals so far. Called after each block the reader takes.
    virtual void Progress(std::int64_t /*backupBytes*/, const ExtractTotals& /*sofar*/) {}
};
