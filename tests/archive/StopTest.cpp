// A stop request: honoured within a second between entries and
// inside a large file; every thread joined, every file reported as written
// whole, the entry in progress cut short, and the totals right.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "ExtractorFixture.h"
#include "TestData.h"

namespace {

using Clock = std::chrono::steady_clock;

// Asks for the stop once a condition holds, and notes when.
class StoppingSink : public RecordingSink {
public:
    StoppingSink(std::stop_source& stop, std::function<bool(const StoppingSink&)> when)
        : stop(stop), when(std::move(when)) {}

    void EntryEnded(const EntryOutcome& outcome) override {
        RecordingSink::EntryEnded(outcome);
        Check();
    }
    void Progress(std::int64_t position, const ExtractTotals& sofar) override {
        RecordingSink::Progress(position, sofar);
        Check();
    }

    Clock::time_point requested{};

private:
    void Check() {
        if (!stop.stop_requested() && when(*this)) {
            requested = Clock::now();
            stop.request_stop();
        }
    }

    std::stop_source& stop;
    std::function<bool(const StoppingSink&)> when;
};

// Every file reported as written holds exactly its entry's bytes.
void ExpectWrittenFilesWhole(const RecordingSink& sink, const std::filesystem::path& out,
                             const std::function<std::string(const std::string&)>& contentsOf) {
    for (const EntryOutcome& outcome : sink.outcomes) {
        if (outcome.IsWritten()) {
            EXPECT_EQ(ReadFile(out / outcome.path.Utf8()), contentsOf(outcome.path.Utf8()))
                << outcome.path.Utf8();
        }
    }
}

// The file stopped inside is removed, not left half written.
TEST_F(ExtractorFixture, AStopInsideALargeFileCutsItShortPromptly) {
    const std::string large = RandomBytes(48u << 20, 3);
    ASSERT_TRUE(OpenTar({TarEntry::File("before", "b"), TarEntry::File("large.bin", large),
                         TarEntry::File("after", "a")}));
    StoppingSink stopping(stop, [](const StoppingSink& s) {
        return s.positions.size() > 8;  // well inside the large file
    });
    const ExtractTotals run = backup->Extract(OutFolder(), options, stopping, stop.get_token());
    const auto late = Clock::now() - stopping.requested;
    EXPECT_LT(late, kPromptly);
    EXPECT_EQ(run.end, EndReason::Stopped);
    EXPECT_EQ(run.written, 1);
    EXPECT_EQ(run.cutShort, 1);
    ASSERT_NE(stopping.Find("large.bin"), nullptr);
    EXPECT_EQ(stopping.Find("large.bin")->cut, CutReason::Stopped);
    EXPECT_EQ(stopping.Find("after"), nullptr);
    EXPECT_EQ(ReadFile(out / "before"), "b");
    EXPECT_EQ(Tree(), (std::vector<std::string>{"before"}));
}

TEST_F(ExtractorFixture, AStopAmongManySmallFilesLeavesEveryWrittenFileWhole) {
    std::vector<TarEntry> entries;
    const auto contentsOf = [](const std::string& path) { return "contents of " + path; };
    for (int i = 0; i < 20000; ++i) {
        const std::string name = "apps/a/f/" + std::to_string(i % 50) + "/" + std::to_string(i);
        entries.push_back(TarEntry::File(name, contentsOf(name)));
    }
    for (const std::size_t lanes : {std::size_t{0}, std::size_t{2}}) {
        options.writerThreads = lanes;
        std::stop_source runStop;
        ASSERT_TRUE(OpenTar(entries, TarFormat::Ustar));
        StoppingSink stopping(runStop,
                              [](const StoppingSink& s) { return s.outcomes.size() >= 3000; });
        const ExtractTotals run =
            backup->Extract(OutFolder(), options, stopping, runStop.get_token());
        EXPECT_LT(Clock::now() - stopping.requested, kPromptly) << lanes;
        EXPECT_EQ(run.end, EndReason::Stopped);
        // Every entry begun was told; the totals are the outcomes'.
        EXPECT_EQ(stopping.outcomes.size(), stopping.started.size()) << lanes;
        EXPECT_EQ(run.written + run.cutShort + run.failed + run.skipped,
                  static_cast<std::int64_t>(stopping.outcomes.size()));
        EXPECT_GE(run.written, 3000);
        EXPECT_LT(run.written, 20000);
        ExpectWrittenFilesWhole(stopping, out, contentsOf);
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
    }
}

// The stop comes from another thread while the decoder thread, the lanes
// and the direct writer are all busy.
TEST_F(ExtractorFixture, AStopFromAnotherThreadEndsABusyRun) {
    std::vector<TarEntry> entries;
    for (int i = 0; i < 20; ++i) {
        entries.push_back(TarEntry::File("big/" + std::to_string(i), RandomBytes(2u << 20, i)));
        for (int j = 0; j < 50; ++j) {
            entries.push_back(TarEntry::File("small/" + std::to_string(i) + "/" + std::to_string(j),
                                             std::to_string(i * 1000 + j)));
        }
    }
    ASSERT_TRUE(OpenTar(entries, TarFormat::Ustar));
    // At the twelfth block read, the extraction's thread waits until the
    // other thread has asked for the stop (the decoder thread and the lanes
    // go on meanwhile), so the stop always lands in the middle of the run,
    // however the threads are scheduled.
    class PausingSink : public RecordingSink {
    public:
        void Progress(std::int64_t position, const ExtractTotals& sofar) override {
            RecordingSink::Progress(position, sofar);
            if (++blocks != 12) {
                return;
            }
            std::unique_lock lock(mutex);
            reached = true;
            changed.notify_all();
            changed.wait(lock, [this] { return stopAsked; });
        }
        int blocks = 0;
        std::mutex mutex;
        std::condition_variable changed;
        bool reached = false;
        bool stopAsked = false;
    } pausing;
    Clock::time_point requested;
    std::thread stopper([&] {
        std::unique_lock lock(pausing.mutex);
        pausing.changed.wait(lock, [&] { return pausing.reached; });
        requested = Clock::now();
        stop.request_stop();
        pausing.stopAsked = true;
        pausing.changed.notify_all();
    });
    const ExtractTotals run = backup->Extract(OutFolder(), options, pausing, stop.get_token());
    if (pausing.blocks < 12) {
        // The run ended first: let the other thread go before failing.
        const std::lock_guard lock(pausing.mutex);
        pausing.reached = true;
        pausing.changed.notify_all();
    }
    const auto ended = Clock::now();
    stopper.join();
    ASSERT_GE(pausing.blocks, 12) << "the backup is too small for the test";
    const RecordingSink& sink = pausing;
    EXPECT_LT(ended - requested, kPromptly);
    EXPECT_EQ(run.end, EndReason::Stopped);
    EXPECT_EQ(sink.outcomes.size(), sink.started.size());
    for (const EntryOutcome& outcome : sink.outcomes) {
        if (outcome.IsWritten()) {
            const FileStamp stamp = StampOf(out / std::filesystem::path(outcome.path.Text()));
            EXPECT_EQ(stamp.size, outcome.size) << outcome.path.Utf8();
            EXPECT_EQ(stamp.modifySeconds, 1600000000) << outcome.path.Utf8();
        }
    }
}

TEST_F(ExtractorFixture, AStopBeforeTheStartWritesNothing) {
    ASSERT_TRUE(OpenTar({TarEntry::File("a", "1")}));
    stop.request_stop();
    EXPECT_EQ(Extract(), 0);
    EXPECT_EQ(totals.end, EndReason::Stopped);
    EXPECT_TRUE(sink.outcomes.empty());
}

}  // namespace
