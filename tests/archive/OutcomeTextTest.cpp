/*
 * Checks the sentences that report an extraction: one for an entry, one for a folder that could
 * not be made, the totals and an early end. The results are filled in by hand, so no archive is
 * opened and no file is written. With no catalog passed, the exact English line is compared. With
 * the marking catalog, the known values and the marked texts are taken out of the line, and
 * whatever remains is wording that did not pass through the catalog.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "engine/TextCatalog.h"
#include "engine/archive/OutcomeText.h"
#include "platform/InTheWay.h"

namespace {

// Marks every text it gives, so that a test can tell the catalog's words
// from everything else in a line.
class MarkingCatalog : public TextCatalog {
public:
    // The English text comes back whole between the marks, so placeholders such as %1 are still
    // there for the caller to fill.
    std::string Translate(const char* /*context*/, const char* english) const override {
        return "<" + std::string(english) + ">";
    }
    // Lines made with this catalog are expected to leave out a library's own English detail, which
    // the default catalog's lines keep.
    bool SpeaksEnglish() const override { return false; }
};

// `line` with every marked text and the given values taken out: what is
// left did not come from the catalog.
std::string Unmarked(std::string line, std::initializer_list<std::string> values) {
    // Values go in the order given, so a longer one must come before its own prefix: with "apps"
    // taken out first, "apps/a/f/x.txt" would be "/a/f/x.txt" and no longer match. No value may be
    // empty, since find would match it at 0 without end.
    for (const std::string& value : values) {
        for (std::size_t at = line.find(value); at != std::string::npos; at = line.find(value)) {
            line.erase(at, value.size());
        }
    }
    std::string left;
    // A depth rather than a flag, because a marked reason may be filled into a marked sentence:
    // "<cannot write x: <Permission denied>>" leaves nothing, while "<cannot write> x: <Permission
    // denied>" with the value "x" leaves " : ".
    int depth = 0;
    for (const char c : line) {
        if (c == '<') {
            ++depth;
        } else if (c == '>') {
            --depth;
        } else if (depth == 0) {
            left += c;
        }
    }
    return left;
}

// An outcome whose name and path agree, as for an entry written where it asked to be. Each test
// then sets the fields that its kind needs, such as `systemError`, `skip` or `cut`.
EntryOutcome Outcome(OutcomeKind kind) {
    EntryOutcome outcome;
    outcome.kind = kind;
    outcome.name = "apps/a/f/x.txt";
    outcome.path = FPath::FromUtf8("apps/a/f/x.txt");
    return outcome;
}

// Placeholders count from 1 and may come in any order, as a translation may need. One with no
// value stays as written, and so does a lone % at the end.
TEST(FillInTest, ReplacesNumberedPlaceholders) {
    EXPECT_EQ(FillIn("%2 before %1", {"one", "two"}), "two before one");
    EXPECT_EQ(FillIn("100%% of %1", {"it"}), "100% of it");
    EXPECT_EQ(FillIn("%1 and %3", {"a"}), "a and %3");
    EXPECT_EQ(FillIn("ends with %", {}), "ends with %");
    EXPECT_EQ(FillIn("%1", {"%2"}), "%2");  // a value is never filled in again
}

TEST(OutcomeTextTest, EnglishLinesByDefault) {
    EntryOutcome failed = Outcome(OutcomeKind::Failed);
    // No folder is set, so the error is about the file itself and gets the system's plain words.
    // The same code with a folder set reads as a file standing in the folder's place.
    failed.systemError = ENOTDIR;
    EXPECT_EQ(DescribeOutcome(failed), "cannot write apps/a/f/x.txt: Not a directory");

    EntryOutcome link = Outcome(OutcomeKind::Skipped);
    link.skip = SkipReason::NotRegular;
    link.type = EntryType::SymbolicLink;
    EXPECT_EQ(DescribeOutcome(link), "skipped apps/a/f/x.txt: it is a symbolic link");

    ExtractTotals totals;
    totals.written = 5;
    totals.renamed = 1;
    totals.failed = 1;
    totals.skipped = 2;
    // Renamed entries are part of the written count, not added to it: 5 written includes the 1.
    // The cut short count is zero here and is not mentioned.
    EXPECT_EQ(DescribeTotals(totals), "5 written (1 under another name), 1 failed, 2 skipped");
}

// A folder that could not be made: its entries name it with its reason, and
// the folder's own line counts them; a file in its place is said as such,
// whichever of the two errors the system gave.
TEST(OutcomeTextTest, AFolderThatCouldNotBeMadeIsNamedWithItsCause) {
    const struct {
        int error;
        std::string entry;
        std::string folder;
    } cases[] = {
        {EROFS,
         "cannot write apps/a/f/x.txt: cannot create the folder apps (Read-only file system)",
         "cannot create the folder apps: Read-only file system (entries not written: 1)"},
        {EACCES, "cannot write apps/a/f/x.txt: cannot create the folder apps (Permission denied)",
         "cannot create the folder apps: Permission denied (entries not written: 1)"},
        {ENOTDIR, "cannot write apps/a/f/x.txt: a file stands where the folder apps is needed",
         "cannot create the folder apps: a file stands in its place (entries not written: 1)"},
        {EEXIST, "cannot write apps/a/f/x.txt: a file stands where the folder apps is needed",
         "cannot create the folder apps: a file stands in its place (entries not written: 1)"},
        {kLinkInTheWay,
         "cannot write apps/a/f/x.txt: a symbolic link stands where the folder apps goes; nothing "
         "is written through it",
         "cannot create the folder apps: a symbolic link stands in its place and is left alone "
         "(entries not written: 1)"},
        {kFifoInTheWay,
         "cannot write apps/a/f/x.txt: a FIFO stands where the folder apps goes; nothing is "
         "written through it",
         "cannot create the folder apps: a FIFO stands in its place and is left alone (entries "
         "not written: 1)"},
        {kDeviceInTheWay,
         "cannot write apps/a/f/x.txt: a device stands where the folder apps goes; nothing is "
         "written through it",
         "cannot create the folder apps: a device stands in its place and is left alone (entries "
         "not written: 1)"},
        {kSocketInTheWay,
         "cannot write apps/a/f/x.txt: a socket stands where the folder apps goes; nothing is "
         "written through it",
         "cannot create the folder apps: a socket stands in its place and is left alone (entries "
         "not written: 1)"},
    };
    const MarkingCatalog catalog;
    for (const auto& c : cases) {
        EntryOutcome failed = Outcome(OutcomeKind::Failed);
        failed.systemError = c.error;
        // Naming the folder turns the error into the folder's: the entry's line then gives it as
        // the cause.
        failed.folder = FPath::FromUtf8("apps");
        EXPECT_EQ(DescribeOutcome(failed), c.entry);
        const UnmadeFolder folder{failed.folder, c.error, 1};
        EXPECT_EQ(DescribeUnmadeFolder(folder), c.folder);
        const std::string line = DescribeUnmadeFolder(folder, catalog);
        // The count of entries is a value too, so "1" is taken out along with the folder's name.
        EXPECT_EQ(Unmarked(line, {"apps", "1"}), "") << line;
        const std::string entry = DescribeOutcome(failed, catalog);
        EXPECT_EQ(Unmarked(entry, {"apps/a/f/x.txt", "apps"}), "") << entry;
    }
    // A nested folder is named by its whole path, and the count is the one given, here 12.
    EXPECT_EQ(DescribeUnmadeFolder({FPath::FromUtf8("a/b"), ENOSPC, 12}),
              "cannot create the folder a/b: No space left on device (entries not written: 12)");
}

// Where the entry's own name is taken by a FIFO, device or socket, the line
// names it; a run stopped inside a file says that it is gone.
TEST(OutcomeTextTest, WhatStandsAtAFilesNameAndAStopAreSaid) {
    const struct {
        int error;
        std::string line;
    } cases[] = {
        {kFifoInTheWay,
         "cannot write apps/a/f/x.txt: a FIFO stands in its place and is left alone"},
        {kDeviceInTheWay,
         "cannot write apps/a/f/x.txt: a device stands in its place and is left alone"},
        {kSocketInTheWay,
         "cannot write apps/a/f/x.txt: a socket stands in its place and is left alone"},
        {kLinkInTheWay,
         "cannot write apps/a/f/x.txt: a symbolic link stands in its place and is left alone"},
    };
    const MarkingCatalog catalog;
    for (const auto& c : cases) {
        // The folder stays unset, so the same codes as for folders now speak of what stands at the
        // file's own name.
        EntryOutcome failed = Outcome(OutcomeKind::Failed);
        failed.systemError = c.error;
        EXPECT_EQ(DescribeOutcome(failed), c.line);
        const std::string line = DescribeOutcome(failed, catalog);
        EXPECT_EQ(Unmarked(line, {"apps/a/f/x.txt"}), "") << line;
    }
    EntryOutcome stopped = Outcome(OutcomeKind::CutShort);
    stopped.cut = CutReason::Stopped;
    EXPECT_EQ(DescribeOutcome(stopped),
              "cut short apps/a/f/x.txt: the extraction was stopped (the part written is removed)");
}

TEST(OutcomeTextTest, EveryWordOfALineComesFromTheCatalog) {
    const MarkingCatalog catalog;
    const std::string path = "apps/a/f/x.txt";

    EntryOutcome failed = Outcome(OutcomeKind::Failed);
    failed.systemError = EACCES;
    EntryOutcome rare = Outcome(OutcomeKind::Failed);
    rare.systemError = EXDEV;  // no words of its own: the number stands in
    EntryOutcome cut = Outcome(OutcomeKind::CutShort);
    cut.cut = CutReason::ArchiveDamaged;
    cut.detail = "Truncated tar archive";  // the reader's own English words
    EntryOutcome device = Outcome(OutcomeKind::Skipped);
    device.skip = SkipReason::NotRegular;
    device.type = EntryType::BlockDevice;
    EntryOutcome renamed = Outcome(OutcomeKind::Renamed);
    renamed.wanted = FPath::FromUtf8("apps/a/f/X.txt");

    for (const EntryOutcome& outcome : {failed, rare, cut, device, renamed}) {
        const std::string line = DescribeOutcome(outcome, catalog);
        // The error number is listed as a value because it stands in the line as digits. Matching
        // is by exact bytes, so the wanted path "X.txt" needs its own place beside "x.txt".
        EXPECT_EQ(Unmarked(line, {path, "apps/a/f/X.txt", std::to_string(EXDEV)}), "") << line;
        // The check above cannot see this: a detail filled into a marked text would be dropped
        // with it. The whole line is therefore searched for the reader's words.
        EXPECT_EQ(line.find("Truncated"), std::string::npos) << line;
    }

    ExtractTotals totals;
    totals.written = 3;
    totals.cutShort = 1;
    totals.end = EndReason::ArchiveDamaged;
    totals.endDetail = "Damaged tar archive";
    EXPECT_EQ(Unmarked(DescribeTotals(totals, catalog), {"3", "1"}), "");
    const std::string end = DescribeEnd(totals, "b.ab", catalog);
    EXPECT_EQ(Unmarked(end, {"b.ab"}), "") << end;
    // Searched apart for the same reason as the entry's detail: inside a marked text it would go
    // unnoticed.
    EXPECT_EQ(end.find("Damaged tar"), std::string::npos) << end;
}

// The counterpart of the test above: with the default catalog the library's detail is kept, after
// the colon, as the reason for the early end.
TEST(OutcomeTextTest, EnglishKeepsTheLibrarysOwnWords) {
    ExtractTotals totals;
    totals.end = EndReason::PayloadDamaged;
    totals.endDetail = "invalid block type";
    EXPECT_EQ(DescribeEnd(totals, "b.ab"), "the archive in b.ab ended early: invalid block type");
}

}  // namespace
