#pragma once

// ABExtractor: one Android backup file, opened and unpacked. This is what the
// front ends use:
//
//   ABExtractor backup = ABExtractor::Open(path, passwords);  // throws EngineError
//   backup.Header();                                          // what the header says
//   ExtractTotals totals = backup.Extract(outFolder, options, sink, stop);
//
// Open reads the header, the wrapper and the key before any archive object
// exists, so a backup that cannot be opened is known at once. Extract (or
// List) then reads the payload once: each object serves one run.

#include <functional>
#include <istream>
#include <memory>
#include <stop_token>
#include <string>

#include "engine/EngineError.h"
#include "engine/archive/ExtractOptions.h"
#include "engine/archive/ExtractSink.h"
#include "engine/archive/ExtractTotals.h"
#include "engine/stream/BackupPayload.h"
#include "paths/FPath.h"

class ABExtractor {
public:
    // Throws EngineError: CannotOpen, or why the header was refused, or
    // Stopped when `watch.stop` was requested meanwhile (it ends a derivation
    // of the key within a few milliseconds, and a read that waits on a
    // silent pipe). The key's derivations are told to `watch`'s sink.
    static ABExtractor Open(const std::string& backupPath, const PasswordProvider& passwords,
                            const PayloadOptions& payloadOptions = {},
                            const DerivationWatch& watch = {});
    static ABExtractor Open(std::unique_ptr<std::istream> input, const PasswordProvider& passwords,
                            const PayloadOptions& payloadOptions = {},
                            const DerivationWatch& watch = {});

    ABExtractor(ABExtractor&&) noexcept;
    ABExtractor& operator=(ABExtractor&&) noexcept;
    ~ABExtractor();

    const BackupHeader& Header() const;
    // Bytes of the backup read so far, as they arrive; safe from any thread
    // while Extract or List runs (progress on a slow pipe).
    std::int64_t BytesRead() const;

    // Unpacks every entry under `outFolder` (an existing folder), telling each
    // outcome to `sink`. A stop request also ends a read that waits on a
    // silent pipe (see BackupPayload::Interrupt); what it cuts short is
    // reported as stopped, never as damage. Throws EngineError when the
    // payload holds no archive (NoArchive, also when nothing follows the
    // header), or when the payload was read already.
    ExtractTotals Extract(const FPath& outFolder, const ExtractOptions& options, ExtractSink& sink,
                          std::stop_token stop = {});
    // Tells every entry as Extract would, writing nothing.
    ExtractTotals List(const ExtractOptions& options, ExtractSink& sink, std::stop_token stop = {});

private:
    explicit ABExtractor(std::unique_ptr<BackupPayload> payload);
    BlockStream& TakePayload();
    // Runs `run` over the payload and adds what lies after the archive.
    ExtractTotals Finish(const std::function<ExtractTotals()>& run);

    std::unique_ptr<BackupPayload> payload;
    bool read = false;
};
