/*
 * Turns the records of an extraction (an entry's outcome, a run's totals, an unmade folder, an
 * errno value) into sentences in the catalog's language. The public functions choose an English
 * phrase by the record's enum or number, let the catalog translate it under a context such as
 * "outcome" or "system error", and have FillIn put names and counts in place of %1, %2 and %3.
 * Helpers supply the clauses that go into those sentences, and DescribeEnd passes a damaged
 * payload on to DescribeDamage. An empty string means that there is nothing to tell. No state is
 * kept between calls.
 */
#include "engine/archive/OutcomeText.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/TextConvert.h"

#include "platform/InTheWay.h"

namespace {

// The path stands for the entry in messages; the archive's own name is the fallback for an entry
// that has no path, so that the sentence still names something.
std::string Shown(const EntryOutcome& outcome) {
    return outcome.path.empty() ? outcome.name : outcome.path.Utf8();
}

// Words that came from a library (the reader's or the inflater's own
// message) fit only into an English sentence; elsewhere the general phrase
// stands in for them.
std::string Damage(const std::string& detail, const TextCatalog& catalog) {
    // An empty detail takes the general phrase in English too, so that a sentence such as "the
    // archive in %1 ended early: %2" does not end on a bare colon.
    if (!detail.empty() && catalog.SpeaksEnglish()) {
        return detail;
    }
    return catalog.Translate("outcome", "the backup ends damaged");
}

// Gives the clause for %2 of "skipped %1: %2", so it starts in lower case and has no full stop:
// "skipped a/b: left out by the filter".
std::string SkipText(const EntryOutcome& outcome, const TextCatalog& catalog) {
    switch (outcome.skip) {
        case SkipReason::NotRegular:
            return FillIn(catalog.Translate("outcome", "it is a %1"),
                          {DescribeEntryType(outcome.type, catalog)});
        case SkipReason::LeavesFolder:
            return catalog.Translate("outcome", "the name would lead out of the output folder");
        case SkipReason::NoPath:
            return catalog.Translate("outcome", "the name cannot be made into a path");
        case SkipReason::ExistingKept:
            return catalog.Translate("outcome", "a file of that name is there already and is kept");
        case SkipReason::LinkTarget:
            return catalog.Translate("outcome", "it is a hard link to a file that was not written");
        case SkipReason::Filtered:
            return catalog.Translate("outcome", "left out by the filter");
        case SkipReason::Folder:
            return catalog.Translate("outcome", "it is a folder");
        // There is no default label, so a compiler that warns of unhandled enumerators can point
        // here when a reason is added. None falls through to the plain word below.
        case SkipReason::None:
            break;
    }
    return catalog.Translate("outcome", "skipped");
}

// What is wrong with a damaged payload, as a clause; empty when not known.
std::string FaultText(PayloadFault fault, const TextCatalog& catalog) {
    // DescribeDamage has whole sentences for the same faults, with the backup's name and the byte;
    // a fault added to the enum needs words in both places. The empty string for Unknown tells
    // CutText to use the detail instead.
    switch (fault) {
        case PayloadFault::CompressedEndsEarly:
            return catalog.Translate("outcome", "the compressed data ends early");
        case PayloadFault::CompressedInvalid:
            return catalog.Translate("outcome", "the compressed data is invalid");
        case PayloadFault::ChecksumMismatch:
            return catalog.Translate("outcome",
                                     "the checksum of the compressed data does not match");
        case PayloadFault::CipherCut:
            return catalog.Translate("outcome", "the encrypted data ends inside a cipher block");
        case PayloadFault::CipherPadding:
            return catalog.Translate("outcome", "the last cipher block does not decrypt");
        case PayloadFault::Unknown:
            break;
    }
    return std::string();
}

// A folder that could not be made because something other than a folder
// stands at its path (ENOTDIR when a file below it is opened, EEXIST when
// the folder itself is made).
bool FileInTheWay(int systemError) {
    // Only meaningful for a failure to make or enter a folder. For an entry's own file the same
    // codes get their ordinary words from DescribeSystemError.
    return systemError == ENOTDIR || systemError == EEXIST;
}

// What stands in the way, as a noun ("a symbolic link"); empty for a
// regular file or a code that is no such thing.
std::string InTheWayText(int systemError, const TextCatalog& catalog) {
    // These codes travel in the same int as errno values. DescribeSystemError has both kinds in
    // one switch, so a code equal to one of the errno values listed there would not compile. The
    // nouns carry their article because the sentences put them straight before "stands".
    switch (systemError) {
        case kLinkInTheWay:
            return catalog.Translate("outcome", "a symbolic link");
        case kFifoInTheWay:
            return catalog.Translate("outcome", "a FIFO");
        case kDeviceInTheWay:
            return catalog.Translate("outcome", "a device");
        case kSocketInTheWay:
            return catalog.Translate("outcome", "a socket");
        default:
            break;
    }
    return std::string();
}

std::string CutText(const EntryOutcome& outcome, const TextCatalog& catalog) {
    switch (outcome.cut) {
        case CutReason::Stopped:
            return catalog.Translate("outcome", "the extraction was stopped");
        case CutReason::PayloadDamaged:
            // A known fault goes first because its words exist in the catalog's language, while
            // the detail is a library's text. CipherCut gives "the encrypted data ends inside a
            // cipher block" whatever the detail says; Unknown with an empty detail ends at "the
            // backup ends damaged".
            if (std::string fault = FaultText(outcome.fault, catalog); !fault.empty()) {
                return fault;
            }
            return Damage(outcome.detail, catalog);
        case CutReason::ArchiveDamaged:
            return Damage(outcome.detail, catalog);
        case CutReason::None:
            break;
    }
    return catalog.Translate("outcome", "the data ended early");
}

// A name with every byte that is not part of valid UTF-8 shown as \xNN.
std::string EscapedName(const std::string& name) {
    // Valid names come back untouched, a backslash in them included, so the result is for reading
    // and cannot be turned back into the original bytes with certainty.
    if (IsUtf8(name)) {
        return name;
    }
    std::string shown;
    std::size_t at = 0;
    while (at < name.size()) {
        // A length of 0 means that no valid sequence starts here. Either branch moves on by at
        // least one byte, so the loop ends. The bytes 'a', 0xFF, 'b' give "a", then "\xFF", then
        // "b": the text after a bad byte is still shown as it is.
        const std::size_t length = Utf8SequenceLength(std::string_view(name).substr(at));
        if (length > 0) {
            shown.append(name, at, length);
            at += length;
            continue;
        }
        static const char digits[] = "0123456789ABCDEF";
        // The cast matters where char is signed: 0xE9 would be negative and index before the
        // table. As unsigned it gives 0xE9 >> 4 = 14 ('E') and 0xE9 & 15 = 9 ('9'), so "\xE9".
        const auto byte = static_cast<unsigned char>(name[at++]);
        shown += "\\x";
        shown += digits[byte >> 4];
        shown += digits[byte & 15];
    }
    return shown;
}

// A file written although the reader warned of a fault in its header.
std::string HeaderWarningText(const EntryOutcome& outcome, const TextCatalog& catalog) {
    // For a written entry the detail holds the reader's warning. Without one, the empty string
    // passes through DescribeOutcome and says that the entry was written as named.
    if (outcome.detail.empty()) {
        return std::string();
    }
    const std::string words =
        catalog.SpeaksEnglish()
            ? outcome.detail
            : catalog.Translate("outcome", "a field of its header was passed over");
    return FillIn(catalog.Translate("outcome", "%1 written, but the archive warned: %2"),
                  {Shown(outcome), words});
}

}  // namespace

// Chooses by kind first and only then reads the reason that belongs to it: renamed, cut,
// systemError with folder, or skip. The fields of the other kinds are not looked at.
std::string DescribeOutcome(const EntryOutcome& outcome, const TextCatalog& catalog) {
    switch (outcome.kind) {
        case OutcomeKind::Written:
            return HeaderWarningText(outcome, catalog);
        case OutcomeKind::Renamed:
            // The sentence must show what the archive called the entry. Here that is the raw name,
            // whose bad bytes have to be escaped to be printed; in the other case it is the wanted
            // path, as in "a.txt written as a (2).txt: another entry has that name".
            if (outcome.renamed == RenameReason::NotUtf8) {
                return FillIn(
                    catalog.Translate("outcome", "%1 written as %2: the name is not valid UTF-8"),
                    {EscapedName(outcome.name), outcome.path.Utf8()});
            }
            return FillIn(
                catalog.Translate("outcome", "%1 written as %2: another entry has that name"),
                {outcome.wanted.Utf8(), outcome.path.Utf8()});
        case OutcomeKind::CutShort:
            // A stop has its own sentence because the fate of the file differs: the part written
            // is removed, while after damage the bytes that came are kept. The words in brackets
            // have to stay true to what the writers do.
            if (outcome.cut == CutReason::Stopped) {
                return FillIn(catalog.Translate("outcome",
                                                "cut short %1: the extraction was stopped (the "
                                                "part written is removed)"),
                              {Shown(outcome)});
            }
            return FillIn(
                catalog.Translate("outcome", "cut short %1: %2 (the bytes that came are kept)"),
                {Shown(outcome), CutText(outcome, catalog)});
        case OutcomeKind::Failed:
            // A folder set in the outcome means that the failure lay in making that folder, not in
            // the entry's own file. Both conditions are needed: with no folder, the same code
            // falls to the last sentence, which reads "cannot write a/b: a symbolic link stands in
            // its place and is left alone". This test and the next must come before the general
            // folder sentence, which would take every folder failure.
            if (std::string standing = InTheWayText(outcome.systemError, catalog);
                !outcome.folder.empty() && !standing.empty()) {
                return FillIn(catalog.Translate("outcome",
                                                "cannot write %1: %2 stands where the folder %3 "
                                                "goes; nothing is written through it"),
                              {Shown(outcome), standing, outcome.folder.Utf8()});
            }
            // ENOTDIR and EEXIST alone would read "Not a directory" or "File exists", without
            // saying that something occupies the folder's place.
            if (!outcome.folder.empty() && FileInTheWay(outcome.systemError)) {
                return FillIn(
                    catalog.Translate("outcome",
                                      "cannot write %1: a file stands where the folder %2 "
                                      "is needed"),
                    {Shown(outcome), outcome.folder.Utf8()});
            }
            // The remaining folder failures give the system's reason in brackets: for a/b/c with
            // the folder a/b and EROFS, "cannot write a/b/c: cannot create the folder a/b
            // (Read-only file system)".
            if (!outcome.folder.empty()) {
                return FillIn(catalog.Translate(
                                  "outcome", "cannot write %1: cannot create the folder %2 (%3)"),
                              {Shown(outcome), outcome.folder.Utf8(),
                               DescribeSystemError(outcome.systemError, catalog)});
            }
            return FillIn(catalog.Translate("outcome", "cannot write %1: %2"),
                          {Shown(outcome), DescribeSystemError(outcome.systemError, catalog)});
        case OutcomeKind::Skipped:
            if (outcome.skip == SkipReason::Folder) {
                return std::string();
            }
            return FillIn(catalog.Translate("outcome", "skipped %1: %2"),
                          {Shown(outcome), SkipText(outcome, catalog)});
    }
    return std::string();
}

// The written count is given even when it is 0; the others appear only above 0, so a run with two
// failures and nothing else reads "0 written, 2 failed". The counts foldersLeft and filtered have
// no part in this line.
std::string DescribeTotals(const ExtractTotals& totals, const TextCatalog& catalog) {
    const auto count = [](const std::string& text, std::int64_t value) {
        return FillIn(text, {std::to_string(value)});
    };
    std::string text = count(catalog.Translate("outcome", "%1 written"), totals.written);
    // Renamed files are already among the written, so their number stands in brackets behind that
    // count and is not a further item to add up.
    if (totals.renamed > 0) {
        text += count(catalog.Translate("outcome", " (%1 under another name)"), totals.renamed);
    }
    if (totals.cutShort > 0) {
        text += count(catalog.Translate("outcome", ", %1 cut short"), totals.cutShort);
    }
    if (totals.failed > 0) {
        text += count(catalog.Translate("outcome", ", %1 failed"), totals.failed);
    }
    if (totals.skipped > 0) {
        text += count(catalog.Translate("outcome", ", %1 skipped"), totals.skipped);
    }
    if (totals.kept > 0) {
        text += count(catalog.Translate("outcome", ", %1 kept"), totals.kept);
    }
    return text;
}

std::string DescribeUnmadeFolder(const UnmadeFolder& folder, const TextCatalog& catalog) {
    // The catalogs have no plural forms: the count stands after a colon,
    // which reads right for 1 too.
    const std::string entries = std::to_string(folder.entries);
    // The same order as for a failed entry: a link, FIFO, device or socket first, then a file in
    // the way, then any other errno. The number of entries is %3 here but %2 in the sentence about
    // a file, which names nothing else.
    if (std::string standing = InTheWayText(folder.systemError, catalog); !standing.empty()) {
        return FillIn(catalog.Translate("outcome",
                                        "cannot create the folder %1: %2 stands in its place and "
                                        "is left alone (entries not written: %3)"),
                      {folder.path.Utf8(), standing, entries});
    }
    if (FileInTheWay(folder.systemError)) {
        return FillIn(catalog.Translate("outcome",
                                        "cannot create the folder %1: a file stands in its place "
                                        "(entries not written: %2)"),
                      {folder.path.Utf8(), entries});
    }
    return FillIn(
        catalog.Translate("outcome", "cannot create the folder %1: %2 (entries not written: %3)"),
        {folder.path.Utf8(), DescribeSystemError(folder.systemError, catalog), entries});
}

std::string DescribeEnd(const ExtractTotals& totals, const std::string& backup,
                        const TextCatalog& catalog) {
    // An empty answer speaks only of how the archive ended. Single entries may still have failed
    // or been cut short, which ExtractTotals::Whole also takes into account.
    switch (totals.end) {
        case EndReason::Complete:
            return std::string();
        case EndReason::Stopped:
            return FillIn(catalog.Translate("outcome", "stopped before the end of %1"), {backup});
        case EndReason::ArchiveDamaged:
            return FillIn(catalog.Translate("outcome", "the archive in %1 ended early: %2"),
                          {backup, Damage(totals.endDetail, catalog)});
        case EndReason::PayloadDamaged:
            return DescribeDamage(totals, backup, catalog);
        case EndReason::NoEndMarker:
            return FillIn(catalog.Translate("outcome",
                                            "the archive in %1 ends without its end marker: the "
                                            "backup may be cut short"),
                          {backup});
    }
    return std::string();
}

std::string DescribeDamage(const ExtractTotals& totals, const std::string& backup,
                           const TextCatalog& catalog) {
    const std::string at = std::to_string(totals.faultOffset);
    // Offers the name and the byte to whichever phrase is given. The checksum phrases use only %1,
    // since a mismatch shows at the end of the stream and its byte would not tell where the wrong
    // data lies.
    const auto say = [&](const std::string& text) { return FillIn(text, {backup, at}); };
    std::string text;
    // Cases that break get the closing clause about entries already read, when it applies; the
    // checksum case returns and goes without it.
    switch (totals.fault) {
        case PayloadFault::CompressedEndsEarly:
            text = say(catalog.Translate(
                "outcome", "%1 is cut short: its compressed data ends early, at byte %2"));
            break;
        case PayloadFault::CompressedInvalid:
            text = say(
                catalog.Translate("outcome", "the compressed data in %1 is invalid at byte %2"));
            break;
        case PayloadFault::ChecksumMismatch:
            // Found at the end of the stream, after everything it checks;
            // wrong bytes before it may have broken the archive.
            if (totals.afterArchive) {
                // Returning here keeps out the clause below: that every entry was read would sound
                // like reassurance right after the warning that files may hold damaged bytes.
                return say(catalog.Translate(
                    "outcome",
                    "the checksum of the compressed data in %1 does not match what it decoded to: "
                    "files may hold damaged bytes"));
            }
            return say(catalog.Translate(
                "outcome",
                "the checksum of the compressed data in %1 does not match what it decoded to, and "
                "the archive breaks off before its end: files may hold damaged bytes, and the "
                "entries after the break are missing"));
        case PayloadFault::CipherCut:
            text = say(catalog.Translate("outcome",
                                         "the encrypted data in %1 ends inside a cipher block, at "
                                         "byte %2: the backup is cut "
                                         "short"));
            break;
        case PayloadFault::CipherPadding:
            text = say(catalog.Translate(
                "outcome",
                "the last cipher block of %1 (at byte %2) does not decrypt: its padding is "
                "bad"));
            break;
        case PayloadFault::Unknown:
            text = FillIn(catalog.Translate("outcome", "the archive in %1 ended early: %2"),
                          {backup, Damage(totals.endDetail, catalog)});
            break;
    }
    // The clause brings its own "; " and is joined to a finished sentence: "the compressed data in
    // b.tar is invalid at byte 1200; every entry of the archive lies before it and was read".
    if (totals.afterArchive) {
        text += catalog.Translate("outcome",
                                  "; every entry of the archive lies before it and was read");
    }
    return text;
}

std::string DescribeTrailing(const ExtractTotals& totals, const std::string& backup,
                             const TextCatalog& catalog) {
    // The count decides whether there is a note at all; trailingStream only chooses between the
    // two wordings and has no effect when the count is 0.
    if (totals.trailingBytes <= 0) {
        return std::string();
    }
    const std::string count = std::to_string(totals.trailingBytes);
    if (totals.trailingStream) {
        return FillIn(catalog.Translate("outcome",
                                        "%1 holds %2 bytes after the end of its compressed data, "
                                        "which begin a second compressed stream; they were left "
                                        "alone"),
                      {backup, count});
    }
    return FillIn(catalog.Translate("outcome",
                                    "%1 holds %2 bytes after the end of its compressed data; "
                                    "they were left alone"),
                  {backup, count});
}

std::string DescribeAfterEndMarker(const ExtractTotals& totals, const std::string& backup,
                                   const TextCatalog& catalog) {
    // Zero padding does not count, so an archive filled up with zeros has 0 here and gets no note.
    // With 512 zeros and then 100 bytes that start with a non-zero one, the note says 100.
    if (totals.afterEndMarker <= 0) {
        return std::string();
    }
    return FillIn(catalog.Translate("outcome",
                                    "%1 holds %2 bytes of data after the end marker of its "
                                    "archive; they were left alone"),
                  {backup, std::to_string(totals.afterEndMarker)});
}

std::string DescribeSystemError(int systemError, const TextCatalog& catalog) {
    switch (systemError) {
        // 0 means that no error code was recorded. It needs its own words because strerror(0)
        // reads "Success" on Linux, which would contradict the failure being described.
        case 0:
            return catalog.Translate("system error", "unknown error");
        case EACCES:
            return catalog.Translate("system error", "Permission denied");
        case EPERM:
            return catalog.Translate("system error", "Operation not permitted");
        case ENOENT:
            return catalog.Translate("system error", "No such file or directory");
        case ENOTDIR:
            return catalog.Translate("system error", "Not a directory");
        case EISDIR:
            return catalog.Translate("system error", "Is a directory");
        case EEXIST:
            return catalog.Translate("system error", "File exists");
        case ENOSPC:
            return catalog.Translate("system error", "No space left on device");
#ifdef EDQUOT  // not among Windows' errno values
        case EDQUOT:
            return catalog.Translate("system error", "Disk quota exceeded");
#endif
        case EROFS:
            return catalog.Translate("system error", "Read-only file system");
        case ENAMETOOLONG:
            return catalog.Translate("system error", "File name too long");
        case EFBIG:
            return catalog.Translate("system error", "File too large");
        case EIO:
            return catalog.Translate("system error", "Input/output error");
        case EMFILE:
            return catalog.Translate("system error", "Too many open files");
        case ENFILE:
            return catalog.Translate("system error", "Too many open files in system");
        case ELOOP:
            return catalog.Translate("system error", "Too many levels of symbolic links");
        case EINVAL:
            return catalog.Translate("system error", "Invalid argument");
        case ENOMEM:
            return catalog.Translate("system error", "Cannot allocate memory");
        // These are whole clauses for something standing at the entry's own place, whereas
        // InTheWayText gives bare nouns for the folder sentences. A new code of this kind needs a
        // case in both.
        case kLinkInTheWay:
            return catalog.Translate("system error",
                                     "a symbolic link stands in its place and is left alone");
        case kFifoInTheWay:
            return catalog.Translate("system error",
                                     "a FIFO stands in its place and is left alone");
        case kDeviceInTheWay:
            return catalog.Translate("system error",
                                     "a device stands in its place and is left alone");
        case kSocketInTheWay:
            return catalog.Translate("system error",
                                     "a socket stands in its place and is left alone");
        default:
            break;
    }
    // strerror may return a buffer that a later call overwrites; the return copies it into a
    // string at once. In other languages its text could mix two languages in a sentence, so the
    // number is given: errno 110 becomes the translation of "system error 110".
    if (catalog.SpeaksEnglish()) {
        return std::strerror(systemError);
    }
    return FillIn(catalog.Translate("system error", "system error %1"),
                  {std::to_string(systemError)});
}

// The type's English name is looked up under a context of its own, apart from the sentences, so
// the catalog can treat these nouns separately.
std::string DescribeEntryType(EntryType type, const TextCatalog& catalog) {
    return catalog.Translate("entry type", EntryTypeName(type));
}
