/*
 * Turns what the extraction reports into text for the user. While the run goes on, each entry's
 * outcome may become a line in the shared status log, and the byte and file figures are stored
 * beside it for the window to read. Once the run is over, its totals become the closing log lines
 * and a shorter summary for the status.
 */
#include "app/JobLog.h"

#include "app/Messages.h"
#include "engine/archive/OutcomeText.h"

void JobLog::EntryEnded(const EntryOutcome& outcome) {
    if (outcome.kind == OutcomeKind::Written && outcome.detail.empty()) {
        status.log.Push(LogLine{outcome.path.Utf8(), false});
        return;
    }
    if (!outcome.IsWritten() && !outcome.folder.empty()) {
        return;  // told once for its folder at the end, from the totals
    }
    // An outcome with an empty description adds no line. The flag marks entries not written as
    // kept, so trimming the pane does not lose them.
    if (std::string line = DescribeOutcome(outcome, catalog); !line.empty()) {
        status.log.Push(LogLine{std::move(line), !outcome.IsWritten()});
    }
}

void JobLog::CloneFound(const FPath& manifest) {
    status.log.Push(
        LogLine{FillIn(Translated(catalog, messages::kCloneFound), {manifest.Utf8()}), false});
}

// Relaxed stores are enough because each figure is only displayed and no other data is published
// through it.
void JobLog::Progress(std::int64_t backupBytes, const ExtractTotals& sofar) {
    status.backupBytes.store(backupBytes, std::memory_order_relaxed);
    status.filesWritten.store(sofar.written, std::memory_order_relaxed);
}

RunEnding EndOfRun(const ExtractTotals& totals, const std::string& backup,
                   const TextCatalog& catalog) {
    RunEnding ending;
    for (const UnmadeFolder& folder : totals.unmadeFolders) {
        ending.lines.push_back(DescribeUnmadeFolder(folder, catalog));
    }
    const bool stopped = totals.end == EndReason::Stopped;
    const std::string count =
        Translated(catalog, stopped ? messages::kStopped : messages::kFinished, totals.written);
    ending.lines.push_back(count);
    if (totals.NotWritten() > 0) {
        ending.lines.push_back(
            FillIn(Translated(catalog, messages::kNotWritten, totals.NotWritten()),
                   {DescribeTotals(totals, catalog)}));
    }
    if (const std::string end = DescribeEnd(totals, backup, catalog); !end.empty()) {
        ending.lines.push_back(end);
    }
    for (const std::string& note : {DescribeAfterEndMarker(totals, backup, catalog),
                                    DescribeTrailing(totals, backup, catalog)}) {
        if (!note.empty()) {
            ending.lines.push_back(note);
        }
    }

    ending.summary.end = stopped ? JobEnd::Stopped : JobEnd::Extracted;
    ending.summary.problems = !totals.Whole();
    // A stopped run gets the count alone even when entries failed; the failures then appear only
    // in the log lines above.
    if (!ending.summary.problems || stopped) {
        ending.summary.status = count;
        return ending;
    }
    std::string status = Translated(catalog, messages::kStatusWritten, totals.written);
    // Each call wraps the status built so far, so two parts give join(join(written, not written),
    // ending) and the call order is the reading order.
    const auto add = [&](const std::string& part) {
        status = FillIn(Translated(catalog, messages::kStatusJoin), {status, part});
    };
    if (totals.NotWritten() > 0) {
        add(Translated(catalog, messages::kStatusNotWritten, totals.NotWritten()));
    }
    // Damage found once every entry was read, or by the checksum at the
    // stream's end, leaves the files in place: the backup is damaged, but
    // it did not end early.
    const bool damagedWhole =
        totals.end == EndReason::PayloadDamaged &&
        (totals.afterArchive || totals.fault == PayloadFault::ChecksumMismatch);
    // This must be tested first: damage also differs from Complete, so a checksum mismatch would
    // otherwise be reported as an early end.
    if (damagedWhole) {
        add(Translated(catalog, messages::kStatusDamaged));
    } else if (totals.end != EndReason::Complete) {
        add(Translated(catalog, messages::kStatusEndedEarly));
    }
    ending.summary.status = status;
    return ending;
}
