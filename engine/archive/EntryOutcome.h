#pragma once

// What became of one archive entry. Every entry the archive holds ends in
// exactly one outcome, told to the caller's ExtractSink.

#include <cstdint>
#include <string>

#include "engine/EngineError.h"
#include "paths/FPath.h"

// An entry's type, compared by value (never as bits of a mode).
enum class EntryType {
    File,
    Folder,
    HardLink,
    SymbolicLink,
    CharacterDevice,
    BlockDevice,
    Fifo,
    Socket,
    Unknown,
};

enum class OutcomeKind {
    Written,   // the file (or folder) is on disk, whole, with its times
    Renamed,   // written, under `path` instead of `wanted` (`renamed` says why)
    CutShort,  // the data ended early; the bytes that came are on disk, without times
    Failed,    // the file system refused; `systemError` says why
    Skipped,   // not written on purpose; `skip` says why
};

enum class SkipReason {
    None,
    NotRegular,    // a type that is never written (`type` says which)
    Folder,        // a folder entry, and folders were not asked for
    LeavesFolder,  // the name would lead out of the output folder
    NoPath,        // the name gives no usable path
    ExistingKept,  // a file of that name was there already and is kept
    LinkTarget,    // a hard link to an entry this run has not written
    Filtered,      // the caller's path or name filter left it out
};

// Why an entry was written under another path than its name gives.
enum class RenameReason {
    NameTaken,  // another entry has that path (or one the file system takes for it)
    NotUtf8,    // the name holds bytes that are not UTF-8, written as U+FFFD
};

// Why a file was cut short.
enum class CutReason {
    None,
    ArchiveDamaged,  // the archive reader failed inside the entry
    PayloadDamaged,  // the backup's payload ended damaged or cut short
    Stopped,         // the caller asked the extraction to stop
};

struct EntryOutcome {
    // The entry's place in the archive, from 0: outcomes are told in this order.
    std::int64_t entry = 0;
    OutcomeKind kind = OutcomeKind::Written;
    EntryType type = EntryType::File;
    // The entry's name as the archive gives it (UTF-8 where it is).
    std::string name;
    // Where it went, relative to the output folder; empty when it has no path.
    FPath path;
    // Renamed: the path it would have had, and why it has another.
    FPath wanted;
    RenameReason renamed = RenameReason::NameTaken;
    std::int64_t size = 0;
    SkipReason skip = SkipReason::None;
    CutReason cut = CutReason::None;
    // Failed: errno of the refusal.
    int systemError = 0;
    // Failed because a folder on its path could not be made: that folder
    // (relative to the output folder; the topmost one that could not be
    // made, or a folder entry's own), whose error `systemError` is. ENOTDIR
    // or EEXIST there: something other than a folder stands in its place.
    FPath folder;
    // CutShort: the reader's or decoder's own words, when it gave any, and
    // what is wrong with the payload when that is why. Written or Renamed:
    // what the reader warned of in the entry's header, when it did.
    std::string detail;
    PayloadFault fault = PayloadFault::Unknown;

    bool IsWritten() const { return kind == OutcomeKind::Written || kind == OutcomeKind::Renamed; }
};

// English names of the types, for messages ("symbolic link", ...).
const char* EntryTypeName(EntryType type);
