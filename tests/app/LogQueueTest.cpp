#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <deque>
#include <memory>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/LogQueue.h"

namespace {

// A line that counts the live instances of itself, and whose copy constructor
// can be made to throw.
struct CountedLine {
    static inline int live = 0;
    static inline bool copiesThrow = false;

    CountedLine() noexcept { ++live; }
    explicit CountedLine(int v) noexcept : value(v) { ++live; }
    CountedLine(const CountedLine& other) : value(other.value) {
        if (copiesThrow) {
            throw std::runtime_error("copy refused");
        }
        ++live;
    }
    CountedLine(CountedLine&& other) noexcept : value(other.value) { ++live; }
    CountedLine& operator=(const CountedLine&) = default;
    CountedLine& operator=(CountedLine&&) noexcept = default;
    ~CountedLine() { --live; }

    int value = 0;
};

// Block memory that the tests can count and refuse.
struct TestHeap {
    static inline std::size_t allocations = 0;
    static inline std::size_t frees = 0;
    static inline bool failing = false;

    static void* Allocate(std::size_t bytes) noexcept {
        if (failing) {
            return nullptr;
        }
        ++allocations;
        return std::malloc(bytes);
    }
    static void Free(void* memory) noexcept {
        ++frees;
        std::free(memory);
    }
};

using CountedQueue = LogQueue<CountedLine, TestHeap>;
using TextQueue = LogQueue<std::u16string, TestHeap>;

// Text of varying length for line n; every few lines is too long for the
// string's inline buffer and lives on the heap.
std::u16string Text(int n) {
    std::u16string text(static_cast<std::size_t>(n % 23), u'x');
    for (char c : std::to_string(n)) {
        text.push_back(static_cast<char16_t>(c));
    }
    return text;
}

// Every test starts from zeroed counters and ends with every line destroyed
// and every block freed.
class LogQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        CountedLine::live = 0;
        CountedLine::copiesThrow = false;
        TestHeap::allocations = 0;
        TestHeap::frees = 0;
        TestHeap::failing = false;
    }
    void TearDown() override {
        EXPECT_EQ(CountedLine::live, 0);
        EXPECT_EQ(TestHeap::frees, TestHeap::allocations);
    }

    // Takes every line still queued and checks that they are `first`,
    // `first + 1`, ... up to `last`, and that the queue is then empty.
    static void ExpectDrains(CountedQueue& queue, int first, int last) {
        CountedLine line;
        for (int n = first; n <= last; ++n) {
            ASSERT_TRUE(queue.TryDequeue(line)) << "line " << n;
            ASSERT_EQ(line.value, n);
        }
        EXPECT_FALSE(queue.TryDequeue(line));
    }
};

TEST_F(LogQueueTest, GrowsByDoublingBlocksUpTo512Slots) {
    CountedQueue queue;
    EXPECT_EQ(TestHeap::allocations, 1u);
    EXPECT_EQ(queue.BlockCount(), 1u);
    EXPECT_EQ(queue.LargestBlockSlots(), 16u);

    // Which line needed a new block, and how many slots that block got.
    std::vector<std::pair<int, std::size_t>> growth;
    constexpr int kLines = 2100;
    for (int n = 1; n <= kLines; ++n) {
        const std::size_t before = TestHeap::allocations;
        ASSERT_TRUE(queue.Enqueue(CountedLine(n)));
        if (TestHeap::allocations != before) {
            growth.emplace_back(n, queue.LargestBlockSlots());
        }
    }

    // Each block is filled to its slot count minus one before the next is made.
    const std::vector<std::pair<int, std::size_t>> expected = {
        {16, 32},   {47, 64},    {110, 128},  {237, 256},
        {492, 512}, {1003, 512}, {1514, 512}, {2025, 512},
    };
    EXPECT_EQ(growth, expected);
    EXPECT_EQ(queue.BlockCount(), 9u);
    EXPECT_EQ(CountedLine::live, kLines);
    ExpectDrains(queue, 1, kLines);
}

TEST_F(LogQueueTest, MovesOnToAnEmptiedBlockInsteadOfAllocating) {
    CountedQueue queue;
    for (int n = 1; n <= 46; ++n) {  // 15 lines in the first block, 31 in the second
        ASSERT_TRUE(queue.Enqueue(CountedLine(n)));
    }
    ASSERT_EQ(TestHeap::allocations, 2u);

    // Taking 16 lines empties the first block and moves the consumer on to
    // the second.
    CountedLine line;
    for (int n = 1; n <= 16; ++n) {
        ASSERT_TRUE(queue.TryDequeue(line));
        ASSERT_EQ(line.value, n);
    }

    // Line 47 takes the second block's freed slot; lines 48 to 62 go into the
    // first block again, wrapping round inside it.
    for (int n = 47; n <= 62; ++n) {
        ASSERT_TRUE(queue.Enqueue(CountedLine(n)));
    }
    EXPECT_EQ(TestHeap::allocations, 2u);
    EXPECT_EQ(queue.BlockCount(), 2u);

    // Now both blocks are full and the next one after the write block is the
    // consumer's: a new block goes in between.
    ASSERT_TRUE(queue.Enqueue(CountedLine(63)));
    EXPECT_EQ(TestHeap::allocations, 3u);
    EXPECT_EQ(queue.LargestBlockSlots(), 64u);

    ExpectDrains(queue, 17, 63);
}

// A run of steps, each putting in `puts` lines and then taking out up to
// `takes` lines, repeated `rounds` times. The lines taken must match a
// reference queue at every step.
struct TrafficCase {
    const char* name;
    std::vector<std::pair<int, int>> steps;
    int rounds;
};

void PrintTo(const TrafficCase& traffic, std::ostream* out) {
    *out << traffic.name;
}

std::vector<std::pair<int, int>> RandomSteps() {
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> burst(0, 600);
    std::vector<std::pair<int, int>> steps;
    for (int i = 0; i < 400; ++i) {
        steps.emplace_back(burst(random), burst(random));
    }
    return steps;
}

class LogQueueTrafficTest : public LogQueueTest,
                            public ::testing::WithParamInterface<TrafficCase> {};

TEST_P(LogQueueTrafficTest, LinesComeOutInTheOrderTheyWentIn) {
    const TrafficCase& traffic = GetParam();
    TextQueue queue;
    std::deque<std::u16string> reference;
    int next = 0;
    std::u16string line;
    for (int round = 0; round < traffic.rounds; ++round) {
        for (const auto& [puts, takes] : traffic.steps) {
            for (int i = 0; i < puts; ++i) {
                reference.push_back(Text(next));
                ASSERT_TRUE(queue.Enqueue(Text(next++)));
            }
            for (int i = 0; i < takes && !reference.empty(); ++i) {
                ASSERT_TRUE(queue.TryDequeue(line));
                ASSERT_EQ(line, reference.front());
                reference.pop_front();
            }
        }
    }
    while (!reference.empty()) {
        ASSERT_TRUE(queue.TryDequeue(line));
        ASSERT_EQ(line, reference.front());
        reference.pop_front();
    }
    EXPECT_FALSE(queue.TryDequeue(line));
}

INSTANTIATE_TEST_SUITE_P(
    Traffic, LogQueueTrafficTest,
    ::testing::Values(TrafficCase{"FillThenDrain", {{3000, 3000}}, 1},
                      TrafficCase{"InStep", {{10, 10}}, 300},
                      TrafficCase{"ProducerSlowlyAhead", {{20, 7}}, 300},
                      TrafficCase{"ConsumerCatchesUpAtBlockEdges",
                                  {{15, 15}, {16, 16}, {31, 31}, {47, 40}, {600, 610}},
                                  20},
                      TrafficCase{"Bursts", {{700, 300}, {5, 600}, {1200, 1000}, {0, 200}}, 5},
                      TrafficCase{"Random", RandomSteps(), 1}),
    [](const ::testing::TestParamInfo<TrafficCase>& param) {
        return std::string(param.param.name);
    });

TEST_F(LogQueueTest, SteadyTrafficStaysInTheFirstBlock) {
    TextQueue queue;
    std::u16string line;
    for (int round = 0; round < 1000; ++round) {
        for (int i = 0; i < 15; ++i) {
            ASSERT_TRUE(queue.Enqueue(Text(i)));
        }
        while (queue.TryDequeue(line)) {
        }
    }
    EXPECT_EQ(TestHeap::allocations, 1u);
}

TEST_F(LogQueueTest, EmptyQueueLeavesTheVariableUntouched) {
    // Drained queues in different states: fresh, after the consumer crossed
    // into later blocks, and after the producer moved on to a reused block.
    const std::vector<std::vector<std::pair<int, int>>> histories = {
        {},
        {{100, 100}},
        {{46, 16}, {16, 0}, {0, 100}},
    };
    for (const auto& history : histories) {
        TextQueue queue;
        std::u16string line;
        for (const auto& [puts, takes] : history) {
            for (int i = 0; i < puts; ++i) {
                ASSERT_TRUE(queue.Enqueue(Text(i)));
            }
            for (int i = 0; i < takes; ++i) {
                queue.TryDequeue(line);
            }
        }
        line = u"untouched";
        EXPECT_FALSE(queue.TryDequeue(line));
        EXPECT_EQ(line, u"untouched");

        // The queue still works afterwards.
        ASSERT_TRUE(queue.Enqueue(u"after"));
        ASSERT_TRUE(queue.TryDequeue(line));
        EXPECT_EQ(line, u"after");
    }
}

TEST_F(LogQueueTest, DestructionReleasesEveryQueuedLineAndBlock) {
    struct Case {
        std::vector<std::pair<int, int>> history;  // (puts, takes)
        std::size_t blocks;
    };
    const std::vector<Case> cases = {
        {{}, 1},
        {{{10, 0}}, 1},
        {{{10, 10}, {12, 0}}, 1},           // wrapped round inside the first block
        {{{100, 0}}, 3},                    // three blocks, all holding lines
        {{{100, 30}}, 3},                   // consumer in the second block
        {{{46, 16}, {17, 0}, {40, 0}}, 3},  // a reused block between two others
        {{{2000, 1000}, {300, 0}}, 8},
    };
    for (const Case& c : cases) {
        SetUp();
        int queued = 0;
        {
            CountedQueue queue;
            CountedLine line;
            int next = 0;
            for (const auto& [puts, takes] : c.history) {
                for (int i = 0; i < puts; ++i) {
                    ASSERT_TRUE(queue.Enqueue(CountedLine(next++)));
                }
                for (int i = 0; i < takes; ++i) {
                    ASSERT_TRUE(queue.TryDequeue(line));
                }
                queued += puts - takes;
            }
            EXPECT_EQ(queue.BlockCount(), c.blocks);
            EXPECT_EQ(CountedLine::live, queued + 1);  // + the local `line`
        }
        EXPECT_EQ(CountedLine::live, 0) << queued << " lines queued";
        EXPECT_EQ(TestHeap::frees, TestHeap::allocations) << queued << " lines queued";
    }
}

TEST_F(LogQueueTest, FailedBlockAllocationStoresNothing) {
    CountedQueue queue;
    for (int n = 1; n <= 15; ++n) {
        ASSERT_TRUE(queue.Enqueue(CountedLine(n)));
    }

    TestHeap::failing = true;
    const CountedLine refused(100);
    EXPECT_FALSE(queue.Enqueue(refused));
    EXPECT_FALSE(queue.Enqueue(CountedLine(101)));
    EXPECT_EQ(CountedLine::live, 16);  // the 15 queued lines and `refused`
    EXPECT_EQ(queue.BlockCount(), 1u);
    EXPECT_EQ(queue.LargestBlockSlots(), 16u);

    TestHeap::failing = false;
    ASSERT_TRUE(queue.Enqueue(CountedLine(16)));
    EXPECT_EQ(queue.LargestBlockSlots(), 32u);
    ExpectDrains(queue, 1, 16);
}

TEST_F(LogQueueTest, FailedAllocationLeavesAMovedArgumentAsItWas) {
    TextQueue queue;
    for (int n = 0; n < 15; ++n) {
        ASSERT_TRUE(queue.Enqueue(Text(n)));
    }
    TestHeap::failing = true;
    std::u16string refused = u"a line long enough to live on the heap";
    EXPECT_FALSE(queue.Enqueue(std::move(refused)));
    EXPECT_EQ(refused, u"a line long enough to live on the heap");
    TestHeap::failing = false;
}

TEST_F(LogQueueTest, NoAllocationIsNeededWhileAFreeBlockExists) {
    CountedQueue queue;
    for (int n = 1; n <= 46; ++n) {
        ASSERT_TRUE(queue.Enqueue(CountedLine(n)));
    }
    CountedLine line;
    for (int n = 1; n <= 16; ++n) {
        ASSERT_TRUE(queue.TryDequeue(line));
    }
    TestHeap::failing = true;
    for (int n = 47; n <= 62; ++n) {
        ASSERT_TRUE(queue.Enqueue(CountedLine(n)));
    }
    EXPECT_FALSE(queue.Enqueue(CountedLine(63)));
    TestHeap::failing = false;
    ExpectDrains(queue, 17, 62);
}

TEST_F(LogQueueTest, ConstructionFailsWithBadAllocWhenTheFirstBlockCannotBeHad) {
    TestHeap::failing = true;
    EXPECT_THROW(CountedQueue queue, std::bad_alloc);
    EXPECT_EQ(TestHeap::allocations, 0u);
}

TEST_F(LogQueueTest, ThrowingCopyLeavesTheQueueAsItWas) {
    // Line 10 would go into the current block, line 16 into a new one.
    for (const int failing : {10, 16}) {
        SetUp();
        {
            CountedQueue queue;
            for (int n = 1; n < failing; ++n) {
                const CountedLine source(n);
                ASSERT_TRUE(queue.Enqueue(source));
            }
            const CountedLine source(failing);
            CountedLine::copiesThrow = true;
            EXPECT_THROW(queue.Enqueue(source), std::runtime_error);
            CountedLine::copiesThrow = false;
            EXPECT_EQ(queue.BlockCount(), 1u);
            EXPECT_EQ(TestHeap::allocations - TestHeap::frees, 1u);  // no block held back

            ASSERT_TRUE(queue.Enqueue(source));
            ExpectDrains(queue, 1, failing);
        }
        EXPECT_EQ(CountedLine::live, 0);
        EXPECT_EQ(TestHeap::frees, TestHeap::allocations);
    }
}

TEST_F(LogQueueTest, MoveOnlyLinesAreMovedInAndOut) {
    LogQueue<std::unique_ptr<int>, TestHeap> queue;
    for (int n = 0; n < 100; ++n) {
        ASSERT_TRUE(queue.Enqueue(std::make_unique<int>(n)));
    }
    std::unique_ptr<int> line;
    for (int n = 0; n < 100; ++n) {
        ASSERT_TRUE(queue.TryDequeue(line));
        ASSERT_NE(line, nullptr);
        ASSERT_EQ(*line, n);
    }
    EXPECT_FALSE(queue.TryDequeue(line));
}

// Two threads: the producer puts in numbered lines, the consumer takes them
// and checks that every one arrives, once and in order. Each case makes one
// side pause now and then: a pausing consumer lets the producer run ahead and
// the ring grow; a pausing producer keeps the consumer waiting at the end of
// the queue, so that it often meets the producer at a block change.
// DRAVIK_LOGQUEUE_STRESS_LINES sets the line count of each case.
std::size_t StressLineCount() {
    if (const char* text = std::getenv("DRAVIK_LOGQUEUE_STRESS_LINES")) {
        return std::strtoull(text, nullptr, 10);
    }
    return 2'000'000;
}

// Mostly short lines held inside the string; every eighth one on the heap.
std::u16string StressLine(std::size_t n) {
    std::u16string line(n % 8 == 0 ? 12 : 2, u'.');
    line[0] = static_cast<char16_t>(n & 0xFFFF);
    line[1] = static_cast<char16_t>(n >> 16);
    return line;
}

struct StressCase {
    const char* name;
    std::size_t producerYieldEvery;  // 0: never
    std::size_t consumerSleepEvery;  // 0: never
};

void PrintTo(const StressCase& stress, std::ostream* out) {
    *out << stress.name;
}

class LogQueueStressTest : public ::testing::TestWithParam<StressCase> {};

TEST_P(LogQueueStressTest, TwoThreadsPassEveryLineInOrder) {
    const StressCase& stress = GetParam();
    const std::size_t count = StressLineCount();
    LogQueue<std::u16string> queue;
    std::atomic<bool> producerDone{false};
    std::size_t refused = 0;

    std::thread producer([&] {
        for (std::size_t n = 0; n < count; ++n) {
            if (!queue.Enqueue(StressLine(n))) {
                ++refused;
            }
            if (stress.producerYieldEvery != 0 && n % stress.producerYieldEvery == 0) {
                std::this_thread::yield();
            }
        }
        producerDone.store(true, std::memory_order_release);
    });

    std::size_t received = 0;
    std::size_t firstMismatch = count;
    std::u16string line;
    for (;;) {
        // Seen before the attempt, so an empty queue after it means the end.
        const bool done = producerDone.load(std::memory_order_acquire);
        if (queue.TryDequeue(line)) {
            if (firstMismatch == count && line != StressLine(received)) {
                firstMismatch = received;
            }
            ++received;
            if (stress.consumerSleepEvery != 0 && received % stress.consumerSleepEvery == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        } else if (done) {
            break;
        } else {
            // Empty for now: the producer may need this core.
            std::this_thread::yield();
        }
    }
    producer.join();

    EXPECT_EQ(refused, 0u);
    EXPECT_EQ(received, count);
    EXPECT_EQ(firstMismatch, count) << "first line out of order";
}

INSTANTIATE_TEST_SUITE_P(Pauses, LogQueueStressTest,
                         ::testing::Values(StressCase{"ConsumerSleeps", 0, 1u << 17},
                                           StressCase{"ProducerYields", 16, 0},
                                           StressCase{"NoPauses", 0, 0}),
                         [](const ::testing::TestParamInfo<StressCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
