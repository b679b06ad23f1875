/*
 * Runs one extraction in a fresh temporary folder and gathers its results into a plain value that
 * can be compared with another run. Counts and reported paths come from the extractor and its
 * sink, while the tree, contents and times are read back from disk once extraction has ended.
 */
#include "ExtractionOutcome.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "BackupBuilder.h"
#include "RecordingSink.h"
#include "TestFiles.h"
#include "engine/archive/ABExtractor.h"

ExtractionOutcome ExtractWith(const std::string& tarPayload, const WriterSettings& settings) {
    TempFolder dir;
    const auto out = dir / "out";
    std::filesystem::create_directories(out);
    WriteFile(dir / "backup.ab", BuildBackup(BackupLayout(), tarPayload));
    ExtractionOutcome outcome;
    {
        // The extractor and sink live only in this block, so both are gone before the output
        // folder is read.
        ExtractOptions options;
        options.writerThreads = settings.writerThreads;
        options.directWriteFrom = settings.directWriteFrom;
        options.extractFolders = settings.extractFolders;
        ABExtractor backup = ABExtractor::Open((dir / "backup.ab").string(), PasswordProvider());
        RecordingSink sink;
        const ExtractTotals totals = backup.Extract(FPath::FromUtf8(out.string()), options, sink);
        outcome.count = totals.written;
        outcome.failed = totals.NotWritten();
        outcome.reported = sink.started;
        // Files written on other threads may end in another order.
        outcome.outcomes = sink.Summary();
        // Sorting makes outcomes comparable across thread counts. The reported paths stay
        // unsorted, so their order must match too.
        std::sort(outcome.outcomes.begin(), outcome.outcomes.end());
    }
    outcome.tree = ListTree(out);
    for (const std::string& name : outcome.tree) {
        // ListTree marks folders with a trailing "/"; they count in the tree but have no contents
        // or time recorded.
        if (name.back() != '/') {
            outcome.contents[name] = ReadFile(out / name);
            outcome.mtimes[name] = StampOf(out / name).modifySeconds;
        }
    }
    return outcome;
}

void ExpectSameOutcome(const ExtractionOutcome& actual, const ExtractionOutcome& expected,
                       const std::string& label) {
    // These checks do not stop at the first mismatch, so one run shows every part that differs.
    EXPECT_EQ(actual.count, expected.count) << label;
    EXPECT_EQ(actual.failed, expected.failed) << label;
    EXPECT_EQ(actual.reported, expected.reported) << label;
    EXPECT_EQ(actual.tree, expected.tree) << label;
    // Compared whole: a mismatch in megabytes of data is not worth printing.
    EXPECT_TRUE(actual.contents == expected.contents) << label;
    EXPECT_EQ(actual.mtimes, expected.mtimes) << label;
    EXPECT_EQ(actual.outcomes, expected.outcomes) << label;
}
