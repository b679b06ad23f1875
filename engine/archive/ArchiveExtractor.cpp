#include "engine/archive/ArchiveExtractor.h"

#include <utility>

#include "engine/archive/EntryPath.h"
#include "platform/ScopedUtf8Locale.h"
#include "platform/TextConvert.h"

namespace {

// The entry's name as the archive gives it, for messages.
std::string NameOf(const char* narrow, const wchar_t* wide) {
#ifdef _WIN32
    // The wide name first, as EntryPath takes it on Windows.
    if (wide != nullptr) {
        return Utf16ToUtf8(WideToUtf16(wide));
    }
#endif
    if (narrow != nullptr) {
        return narrow;
    }
    if (wide != nullptr) {
        return FPath(WideToUtf16(wide)).Utf8();
    }
    return std::string();
}

// Why a path cannot be written to; None when it can.
SkipReason Unusable(const FPath& path) {
    if (path.empty()) {
        return SkipReason::NoPath;
    }
    return path.HasParentElement() ? SkipReason::LeavesFolder : SkipReason::None;
}

EntryTimes TimesOf(struct archive_entry* entry) {
    return {archive_entry_atime(entry), archive_entry_mtime(entry)};
}

EntryOutcome Skipped(EntryOutcome outcome, SkipReason reason) {
    outcome.kind = OutcomeKind::Skipped;
    outcome.skip = reason;
    return outcome;
}

// An entry that failed for a folder that could not be made counts for that
// folder, which is listed once, where it was first met.
void CountUnmadeFolder(const EntryOutcome& outcome, std::vector<UnmadeFolder>& folders) {
    if (outcome.kind != OutcomeKind::Failed || outcome.folder.empty()) {
        return;
    }
    // The entries below one folder mostly come together: the latest first.
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
        if (folder->path == outcome.folder) {
            ++folder->entries;
            return;
        }
    }
    folders.push_back({outcome.folder, outcome.systemError, 1});
}

}  // namespace

ArchiveExtractor::ArchiveExtractor(BlockStream& blocks, const ExtractOptions& options)
    : blocks(blocks), options(options) {}

ArchiveExtractor::~ArchiveExtractor() = default;

ExtractTotals ArchiveExtractor::Extract(const FPath& outFolder, ExtractSink& sink,
                                        std::stop_token stop) {
    return Run(outFolder, sink, std::move(stop));
}

ExtractTotals ArchiveExtractor::List(ExtractSink& sink, std::stop_token stop) {
    return Run(FPath(), sink, std::move(stop));
}

ExtractTotals ArchiveExtractor::Run(const FPath& outFolder, ExtractSink& runSink,
                                    std::stop_token stop) {
    // Names in pax headers are UTF-8 and the library converts them to the
    // thread's locale; under a UTF-8 locale nothing can fail to convert.
    std::optional<ScopedUtf8Locale> utf8;
    if (options.utf8Names) {
        utf8.emplace();
    }
    sink = &runSink;
    totals = ExtractTotals();
    endedOutcomes.clear();
    waiting.clear();
    cloneStart.reset();
    nextEntry = 0;
    nextReported = 0;
    writer.reset();
    reader.emplace(blocks, stop,
                   [this](std::int64_t position) { sink->Progress(position, totals); });
    if (!reader->Open()) {
        totals.end = EndReason::Stopped;
        totals.endDetail = "stopped";
        reader.reset();
        return totals;
    }
    names.emplace(outFolder);
    clones.emplace(options.separateClones);
    if (!outFolder.empty()) {
        writer.emplace(outFolder, options, stop);
    }

    for (;;) {
        ReportFinishedWrites();
        if (stop.stop_requested()) {
            EndWith(EndReason::Stopped);
            break;
        }
        const ArchiveReader::Header header = reader->NextHeader();
        if (header == ArchiveReader::Header::End) {
            // A stream that ends where the next header would begin: entries
            // after it may be missing, though none was cut.
            const bool unmarked = reader->EndMarkerMissing();
            if (!reader->ReadToEnd()) {
                EndWith(reader->Stopped() ? EndReason::Stopped : EndReason::PayloadDamaged);
                totals.afterArchive = totals.end == EndReason::PayloadDamaged;
            } else if (unmarked) {
                EndWith(EndReason::NoEndMarker);
            }
            totals.afterEndMarker = reader->DataAfterEnd();
            break;
        }
        if (header == ArchiveReader::Header::Failed) {
            const bool unmarked = reader->EndMarkerMissing();
            // Damaged compressed data may decode to wrong bytes for a while
            // before the inflater sees the fault, and those can break the
            // archive first: the payload is read on, so that its own fault,
            // the cause, is the one told.
            if (!reader->Stopped() && !reader->StreamError()) {
                reader->ReadToEnd();
            }
            EndWith(reader->Stopped()       ? EndReason::Stopped
                    : reader->StreamError() ? EndReason::PayloadDamaged
                    : unmarked              ? EndReason::NoEndMarker
                                            : EndReason::ArchiveDamaged);
            break;
        }
        Handle(reader->Entry());
    }
    if (writer) {
        writer->Drain();
        ReportFinishedWrites();
        writer.reset();
    }
    ReportAllWaiting();
    reader.reset();
    return totals;
}

void ArchiveExtractor::Handle(struct archive_entry* entry) {
    EntryOutcome outcome;
    outcome.entry = nextEntry++;
    outcome.type = EntryTypeOf(entry);
    // The name as the archive's bytes where they can be read, so that two
    // spellings the library would make one (NFC and NFD) stay two.
    const std::optional<TarNames>& raw = reader->Names();
    const char* const narrow = raw ? raw->path.c_str() : archive_entry_pathname(entry);
    const wchar_t* const wide = raw ? nullptr : archive_entry_pathname_w(entry);
    outcome.name = NameOf(narrow, wide);
    outcome.size = archive_entry_size(entry);
    outcome.detail = reader->HeaderWarning();
    if (outcome.type == EntryType::Folder && !options.extractFolders) {
        return ReportInOrder(Skipped(std::move(outcome), SkipReason::Folder));
    }
    FPath path = EntryPath(narrow, wide, options.utf8Names);
    if (outcome.type == EntryType::Folder && !path.empty()) {
        path = FPath(path.Text() + u"/");  // a folder is shown as one, however it was spelled
    }
    // No entry is ever written outside the output folder: the path is
    // checked before and after the hooks.
    if (const SkipReason unusable = Unusable(path); unusable != SkipReason::None) {
        return ReportInOrder(Skipped(std::move(outcome), unusable));
    }
    if (clones->Place(path, outcome.type == EntryType::File)) {
        // Told in its place among the outcomes, before the manifest's own.
        cloneStart.emplace(outcome.entry, path);
    }
    if (!PassesFilters(path)) {
        return ReportInOrder(Skipped(std::move(outcome), SkipReason::Filtered));
    }
    if (const SkipReason unusable = Unusable(path); unusable != SkipReason::None) {
        return ReportInOrder(Skipped(std::move(outcome), unusable));
    }
    if (options.utf8Names && !IsUtf8(outcome.name)) {
        // Bytes that are not UTF-8 are written as U+FFFD: the name changed.
        outcome.kind = OutcomeKind::Renamed;
        outcome.renamed = RenameReason::NotUtf8;
        outcome.wanted = path;
    }
    outcome.path = std::move(path);
    switch (outcome.type) {
        case EntryType::File:
            return HandleFile(outcome, entry);
        case EntryType::HardLink:
            return HandleHardLink(outcome, entry);
        case EntryType::Folder:
            sink->EntryStarting(
                {outcome.path, outcome.name, outcome.type, 0, archive_entry_mtime(entry)});
            if (writer) {
                return writer->MakeFolder(std::move(outcome));
            }
            return ReportInOrder(std::move(outcome));
        default:
            return ReportInOrder(Skipped(std::move(outcome), SkipReason::NotRegular));
    }
}

bool ArchiveExtractor::PassesFilters(FPath& path) const {
    return !options.pathFilter || options.pathFilter(path);
}

bool ArchiveExtractor::ClaimPath(EntryOutcome& outcome) {
    FPath wanted = outcome.path;
    const OutputNames::Claim claim =
        names->Take(outcome.path, EntryNameKey(outcome.name), outcome.entry, [this] {
            if (writer) {
                writer->Drain();
                ReportFinishedWrites();
            }
        });
    if (claim == OutputNames::Claim::Renamed) {
        outcome.kind = OutcomeKind::Renamed;
        outcome.renamed = RenameReason::NameTaken;
        outcome.wanted = std::move(wanted);
    }
    // A file from before this run is kept when asked, also against later
    // entries of the same name; one this run wrote is replaced by the later
    // entry of the same name, as tar does.
    const bool keep = options.keepExisting && writer &&
                      (claim == OutputNames::Claim::Replace ? names->Kept(outcome.path)
                                                            : writer->Exists(outcome.path));
    if (keep) {
        names->SetKept(outcome.path);
        ReportInOrder(Skipped(std::move(outcome), SkipReason::ExistingKept));
        return false;
    }
    return true;
}

bool ArchiveExtractor::StartWrite(EntryOutcome& outcome, std::int64_t modified) {
    if (!ClaimPath(outcome)) {
        return false;
    }
    sink->EntryStarting({outcome.path, outcome.name, outcome.type, outcome.size, modified});
    if (!writer) {
        ReportInOrder(std::move(outcome));  // a listing: it would be written
        return false;
    }
    return true;
}

void ArchiveExtractor::HandleFile(EntryOutcome& outcome, struct archive_entry* entry) {
    if (StartWrite(outcome, archive_entry_mtime(entry))) {
        writer->WriteFile(*reader, std::move(outcome), TimesOf(entry));
    }
}

void ArchiveExtractor::HandleHardLink(EntryOutcome& outcome, struct archive_entry* entry) {
    // Only a file this run has written whole can be copied: its outcome must
    // have been told, so the writers finish first.
    const std::optional<TarNames>& raw = reader->Names();
    const char* const narrowTarget = raw ? raw->link.c_str() : archive_entry_hardlink(entry);
    const wchar_t* const wideTarget = raw ? nullptr : archive_entry_hardlink_w(entry);
    FPath target = EntryPath(narrowTarget, wideTarget, options.utf8Names);
    clones->PlaceEarlier(target);
    if (writer) {
        writer->Drain();
        ReportFinishedWrites();
    }
    if (target.empty() || target.HasParentElement() ||
        !names->Wrote(target, EntryNameKey(NameOf(narrowTarget, wideTarget)))) {
        return ReportInOrder(Skipped(std::move(outcome), SkipReason::LinkTarget));
    }
    if (StartWrite(outcome, archive_entry_mtime(entry))) {
        writer->CopyFile(target, std::move(outcome), TimesOf(entry));
    }
}

void ArchiveExtractor::ReportInOrder(EntryOutcome&& outcome) {
    // A path given out counts as written until its entry's outcome says
    // otherwise (unless a later entry has had the path since).
    const bool givenPath =
        outcome.kind != OutcomeKind::Skipped || outcome.skip == SkipReason::ExistingKept;
    if (givenPath && !outcome.IsWritten() &&
        (outcome.type == EntryType::File || outcome.type == EntryType::HardLink)) {
        names->SetWritten(outcome.path, false, outcome.entry);
    }
    if (outcome.entry != nextReported) {
        waiting.emplace(outcome.entry, std::move(outcome));
        return;
    }
    Report(outcome);
    ++nextReported;
    for (auto next = waiting.begin(); next != waiting.end() && next->first == nextReported;
         next = waiting.erase(next)) {
        Report(next->second);
        ++nextReported;
    }
}

void ArchiveExtractor::ReportAllWaiting() {
    for (const auto& [place, outcome] : waiting) {
        Report(outcome);
    }
    waiting.clear();
}

void ArchiveExtractor::Report(const EntryOutcome& outcome) {
    if (cloneStart && cloneStart->first == outcome.entry) {
        sink->CloneFound(cloneStart->second);
        cloneStart.reset();
    }
    switch (outcome.kind) {
        case OutcomeKind::Written:
            ++totals.written;
            break;
        case OutcomeKind::Renamed:
            ++totals.written;
            ++totals.renamed;
            break;
        case OutcomeKind::CutShort:
            ++totals.cutShort;
            break;
        case OutcomeKind::Failed:
            ++totals.failed;
            CountUnmadeFolder(outcome, totals.unmadeFolders);
            break;
        case OutcomeKind::Skipped:
            ++(outcome.skip == SkipReason::Folder         ? totals.foldersLeft
               : outcome.skip == SkipReason::Filtered     ? totals.filtered
               : outcome.skip == SkipReason::ExistingKept ? totals.kept
                                                          : totals.skipped);
            break;
    }
    sink->EntryEnded(outcome);
}

void ArchiveExtractor::ReportFinishedWrites() {
    if (!writer) {
        return;
    }
    writer->TakeEnded(endedOutcomes);
    for (EntryOutcome& outcome : endedOutcomes) {
        ReportInOrder(std::move(outcome));
    }
    endedOutcomes.clear();
}

void ArchiveExtractor::EndWith(EndReason reason) {
    totals.end = reason;
    totals.endDetail = reader->ErrorText();
    if (reason == EndReason::Stopped) {
        totals.endDetail = "stopped";
    }
    if (reason == EndReason::NoEndMarker) {
        totals.endDetail = "the archive ends without its end marker";
    }
    if (const std::optional<EngineError>& error = reader->StreamError();
        error && reason == EndReason::PayloadDamaged) {
        totals.fault = error->Fault();
        totals.faultOffset = error->Offset();
    }
}
