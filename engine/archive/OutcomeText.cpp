#include "engine/archive/OutcomeText.h"

#include <cstring>

namespace {

std::string Shown(const EntryOutcome& outcome) {
    return outcome.path.empty() ? outcome.name : outcome.path.Utf8();
}

std::string SkipText(const EntryOutcome& outcome) {
    switch (outcome.skip) {
        case SkipReason::NotRegular:
            return std::string("it is a ") + EntryTypeName(outcome.type);
        case SkipReason::LeavesFolder:
            return "the name would lead out of the output folder";
        case SkipReason::NoPath:
            return "the name cannot be made into a path";
        case SkipReason::ExistingKept:
            return "a file of that name is there already and is kept";
        case SkipReason::LinkTarget:
            return "it is a hard link to a file that was not written";
        case SkipReason::Filtered:
            return "left out by the filter";
        case SkipReason::Folder:
            return "it is a folder";
        case SkipReason::None:
            break;
    }
    return "skipped";
}

std::string CutText(const EntryOutcome& outcome) {
    switch (outcome.cut) {
        case CutReason::Stopped:
            return "the extraction was stopped";
        case CutReason::PayloadDamaged:
        case CutReason::ArchiveDamaged:
            return outcome.detail.empty() ? std::string("the backup ends damaged") : outcome.detail;
        case CutReason::None:
            break;
    }
    return "the data ended early";
}

}  // namespace

std::string DescribeOutcome(const EntryOutcome& outcome) {
    switch (outcome.kind) {
        case OutcomeKind::Written:
            return std::string();
        case OutcomeKind::Renamed:
            return outcome.wanted.Utf8() + " written as " + outcome.path.Utf8() +
                   ": another entry has that name";
        case OutcomeKind::CutShort:
            return "cut short " + Shown(outcome) + ": " + CutText(outcome) +
                   " (the bytes that came are kept)";
        case OutcomeKind::Failed:
            return "cannot write " + Shown(outcome) + ": " +
                   (outcome.systemError != 0 ? std::strerror(outcome.systemError)
                                             : "unknown error");
        case OutcomeKind::Skipped:
            if (outcome.skip == SkipReason::Folder) {
                return std::string();
            }
            return "skipped " + Shown(outcome) + ": " + SkipText(outcome);
    }
    return std::string();
}

std::string DescribeTotals(const ExtractTotals& totals) {
    std::string text = std::to_string(totals.written) + " written";
    if (totals.renamed > 0) {
        text += " (" + std::to_string(totals.renamed) + " under another name)";
    }
    if (totals.cutShort > 0) {
        text += ", " + std::to_string(totals.cutShort) + " cut short";
    }
    if (totals.failed > 0) {
        text += ", " + std::to_string(totals.failed) + " failed";
    }
    if (totals.skipped > 0) {
        text += ", " + std::to_string(totals.skipped) + " skipped";
    }
    return text;
}

std::string DescribeEnd(const ExtractTotals& totals, const std::string& backup) {
    switch (totals.end) {
        case EndReason::Complete:
            return std::string();
        case EndReason::Stopped:
            return "stopped before the end of " + backup;
        case EndReason::ArchiveDamaged:
        case EndReason::PayloadDamaged:
            return "the archive in " + backup + " ended early: " + totals.endDetail;
    }
    return std::string();
}
