// Extracting a backup that comes through a pipe: the same outcomes and the
// same progress positions (header bytes included) as from its file, and a
// stop that ends a run waiting on a silent pipe at once, as a stop and not
// as damage.

#include <algorithm>
#include <chrono>
#include <thread>

#include "ExtractorFixture.h"
#include "FedPipe.h"
#include "TestData.h"
#include "platform/DescriptorStream.h"

namespace {

using Clock = std::chrono::steady_clock;

class PipeExtract : public ExtractorFixture {
protected:
    PipeExtract() { payloadOptions.chunkSize = 64 * 1024; }

    void OpenPipe(FedPipe& pipe) {
        backup.emplace(ABExtractor::Open(std::make_unique<DescriptorStream>(pipe.TakeReadEnd()),
                                         passwords, payloadOptions));
    }
};

TEST_F(PipeExtract, OutcomesAndPositionsAreTheFileRuns) {
    BackupLayout layout;
    layout.wrapperLines = {"MIUI BACKUP", "2", "com.example", "Example", "0"};
    const std::string tar =
        BuildTar(TarFormat::Pax, {TarEntry::File("apps/a/_manifest", "m"),
                                  TarEntry::File("apps/a/f/big.bin", RandomBytes(700000, 4)),
                                  TarEntry::Link("apps/a/f/link", "big.bin"),
                                  TarEntry::File("apps/a/f/x:y.txt", "1"),
                                  TarEntry::File("apps/a/f/x_y.txt", "2")});
    const std::string bytes = BuildBackup(layout, tar);

    ASSERT_TRUE(OpenBackup(tar, layout));
    Extract();
    const RecordingSink fromFile = sink;
    const std::vector<std::string> fileTree = Tree();

    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    sink = RecordingSink();
    FedPipe pipe(bytes);
    OpenPipe(pipe);
    Extract();

    // In any order: files written on the writer threads end when they end.
    std::vector<std::string> outcomes = sink.Summary();
    std::vector<std::string> fileOutcomes = fromFile.Summary();
    std::sort(outcomes.begin(), outcomes.end());
    std::sort(fileOutcomes.begin(), fileOutcomes.end());
    EXPECT_EQ(outcomes, fileOutcomes);
    EXPECT_EQ(sink.started, fromFile.started);
    EXPECT_EQ(sink.positions, fromFile.positions);
    ASSERT_FALSE(sink.positions.empty());
    EXPECT_EQ(sink.positions.back(), static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(Tree(), fileTree);
    EXPECT_EQ(ReadFile(out / "apps/a/f/big.bin"), RandomBytes(700000, 4));
}

TEST_F(PipeExtract, AStopEndsARunWaitingOnASilentPipe) {
    BackupLayout layout;
    layout.compression = Compression::None;
    const std::string large = RandomBytes(4u << 20, 5);
    const std::string whole = BuildBackup(
        layout,
        BuildTar(TarFormat::Pax, {TarEntry::File("before", "b"), TarEntry::File("large.bin", large),
                                  TarEntry::File("after", "a")}));
    // A megabyte comes, then nothing, with the pipe still open.
    FedPipe pipe(whole.substr(0, 1u << 20), FedPipe::After::KeepOpen);
    OpenPipe(pipe);
    Clock::time_point requested;
    std::thread stopper([&] {
        while (!pipe.AllWritten()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the run waits for more
        requested = Clock::now();
        stop.request_stop();
    });
    Extract();
    const Clock::time_point ended = Clock::now();
    stopper.join();
    EXPECT_LT(ended - requested, kPromptly);
    EXPECT_EQ(totals.end, EndReason::Stopped) << totals.endDetail;
    EXPECT_EQ(totals.written, 1);
    EXPECT_EQ(totals.cutShort, 1);
    ASSERT_NE(sink.Find("large.bin"), nullptr);
    EXPECT_EQ(sink.Find("large.bin")->cut, CutReason::Stopped);
    EXPECT_EQ(ReadFile(out / "before"), "b");
    // The extractor goes away at once, its decoder thread with it.
    const Clock::time_point start = Clock::now();
    backup.reset();
    EXPECT_LT(Clock::now() - start, kPromptly);
}

}  // namespace
