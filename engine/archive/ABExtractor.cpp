/*
 * Opens a backup and runs one extraction or listing over its payload. Extract and List each claim
 * the payload through TakePayload, hand its blocks to an ArchiveExtractor and run it inside
 * Finish, which completes the totals. This object owns the payload, and the extractor only refers
 * to its blocks.
 */
#include "engine/archive/ABExtractor.h"

#include <utility>

#include "engine/archive/ArchiveExtractor.h"

ABExtractor::ABExtractor(std::unique_ptr<BackupPayload> payload) : payload(std::move(payload)) {}

ABExtractor::ABExtractor(ABExtractor&&) noexcept = default;
ABExtractor& ABExtractor::operator=(ABExtractor&&) noexcept = default;
ABExtractor::~ABExtractor() = default;

ABExtractor ABExtractor::Open(const std::string& backupPath, const PasswordProvider& passwords,
                              const PayloadOptions& payloadOptions, const DerivationWatch& watch) {
    return ABExtractor(BackupPayload::OpenFile(backupPath, passwords, payloadOptions, watch));
}

ABExtractor ABExtractor::Open(std::unique_ptr<std::istream> input,
                              const PasswordProvider& passwords,
                              const PayloadOptions& payloadOptions, const DerivationWatch& watch) {
    return ABExtractor(BackupPayload::Open(std::move(input), passwords, payloadOptions, watch));
}

const BackupHeader& ABExtractor::Header() const {
    return payload->Header();
}

std::int64_t ABExtractor::BytesRead() const {
    return payload->BytesRead();
}

BlockStream& ABExtractor::TakePayload() {
    if (read) {
        throw EngineError(EngineErrc::Internal, "the backup's payload was read already");
    }
    // Set before anything is read, so a run that fails or is stopped uses the object up too.
    read = true;
    return payload->Blocks();
}

ExtractTotals ABExtractor::Extract(const FPath& outFolder, const ExtractOptions& options,
                                   ExtractSink& sink, std::stop_token stop) {
    ArchiveExtractor archive(TakePayload(), options);
    // Wakes a read that is blocked and could not poll the token itself. If stop was requested
    // already, the callback runs right here. It captures this, so the object must not be moved
    // during the run.
    const std::stop_callback interrupt(stop, [this] { payload->Interrupt(); });
    return Finish([&] { return archive.Extract(outFolder, sink, stop); });
}

ExtractTotals ABExtractor::List(const ExtractOptions& options, ExtractSink& sink,
                                std::stop_token stop) {
    ArchiveExtractor archive(TakePayload(), options);
    const std::stop_callback interrupt(stop, [this] { payload->Interrupt(); });
    return Finish([&] { return archive.List(sink, stop); });
}

ExtractTotals ABExtractor::Finish(const std::function<ExtractTotals()>& run) {
    ExtractTotals totals;
    try {
        totals = run();
    } catch (const EngineError& error) {
        // A header with nothing after it is no damaged payload, whatever
        // the layers make of no bytes at all: it holds no archive.
        if (error.Code() == EngineErrc::PayloadDamaged && payload->Empty()) {
            throw EngineError(EngineErrc::NoArchive, "nothing follows the header");
        }
        throw;
    }
    // Filled in after the run, because the assignment from run() replaces the whole struct; a run
    // that throws returns no totals.
    totals.trailingBytes = payload->TrailingBytes();
    totals.trailingStream = payload->TrailingStream();
    return totals;
}
