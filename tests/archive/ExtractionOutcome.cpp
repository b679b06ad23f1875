#include "ExtractionOutcome.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "BackupBuilder.h"
#include "CapturedStream.h"
#include "TestFiles.h"
#include "engine/archive/ABExtractor.h"

ExtractionOutcome ExtractWith(const std::string& tarPayload, const WriterSettings& settings) {
    TempDir dir;
    const auto out = dir / "out";
    std::filesystem::create_directories(out);
    WriteFile(dir / "backup.ab", BuildBackup(BackupLayout(), tarPayload));
    CapturedStream output;
    ExtractionOutcome outcome;
    {
        ABExtractor extractor;
        extractor.diagnostics.SetStream(output.File());
        extractor.writerThreads = settings.writerThreads;
        extractor.directWriteFrom = settings.directWriteFrom;
        extractor.extractDirectories = settings.extractDirectories;
        extractor.input.open(dir / "backup.ab", std::ios::binary);
        EXPECT_TRUE(extractor.OpenBackup());
        outcome.count = extractor.Extract(FPath::FromUtf8(out.string()), [&](const FPath& path) {
            outcome.reported.push_back(path.Utf8());
        });
        outcome.failed = extractor.failedCount;
    }
    // Messages name the output folder, which differs from run to run.
    outcome.diagnostics = output.Text();
    for (std::size_t at; (at = outcome.diagnostics.find(out.string())) != std::string::npos;) {
        outcome.diagnostics.replace(at, out.string().size(), "OUT");
    }
    outcome.tree = ListTree(out);
    for (const std::string& name : outcome.tree) {
        if (name.back() != '/') {
            outcome.contents[name] = ReadFile(out / name);
            struct stat info {};
            EXPECT_EQ(stat((out / name).c_str(), &info), 0);
            outcome.mtimes[name] = info.st_mtim.tv_sec;
        }
    }
    return outcome;
}

void ExpectSameOutcome(const ExtractionOutcome& actual, const ExtractionOutcome& expected,
                       const std::string& label) {
    EXPECT_EQ(actual.count, expected.count) << label;
    EXPECT_EQ(actual.failed, expected.failed) << label;
    EXPECT_EQ(actual.reported, expected.reported) << label;
    EXPECT_EQ(actual.tree, expected.tree) << label;
    // Compared whole: a mismatch in megabytes of data is not worth printing.
    EXPECT_TRUE(actual.contents == expected.contents) << label;
    EXPECT_EQ(actual.mtimes, expected.mtimes) << label;
    EXPECT_EQ(actual.diagnostics, expected.diagnostics) << label;
}
