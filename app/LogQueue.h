#pragma once

// LogQueue: a lock-free queue of log lines between exactly one producer thread
// (the extraction job) and exactly one consumer thread (the log pump).
//
// The lines live in blocks. A block is a ring buffer of slots whose count is a
// power of two; one slot always stays empty, so a block of N slots holds at most
// N - 1 lines. The blocks themselves form a ring through `next`. The producer
// fills `writeBlock`; when that block is full it moves on to the next block of
// the ring if that one is empty, and otherwise links a new block in right after
// it, ahead of the block the consumer is reading, so that lines keep their
// order. The consumer drains `readBlock` and follows `next` once the producer
// has moved past it. Blocks are freed only with the queue, so once the ring is
// large enough neither side allocates.
//
// Block sizes: the first block has 16 slots (15 lines); each new block has
// twice the slots of the largest block so far, up to 512, and every block after
// that has 512 slots.
//
// Memory ordering: the producer fills a slot before it stores the `writeIndex`
// that covers it with release ordering, and the consumer loads `writeIndex`
// with acquire ordering before it reads the slot. The consumer empties a slot
// before it stores the advanced `readIndex` with release ordering, and the
// producer loads `readIndex` with acquire ordering before it reuses the slot.
// `next`, `writeBlock` and `readBlock` are published and read the same way, so
// the consumer sees a new block's contents before it can reach the block. Each
// side keeps a cached copy of the other side's index and reads the other
// side's index only when the cache says the block is full (producer) or empty
// (consumer). The queue never locks and never waits.
//
// Threading contract: Enqueue only from the producer thread, TryDequeue only
// from the consumer thread; construction and destruction while neither thread
// uses the queue.

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

// Where LogQueue gets the memory for its blocks. A test can put its own policy
// with the same two static functions in its place to watch or fail allocations.
struct LogQueueHeap {
    static void* Allocate(std::size_t bytes) noexcept { return std::malloc(bytes); }
    static void Free(void* memory) noexcept { std::free(memory); }
};

template <typename Line, typename Heap = LogQueueHeap>
class LogQueue {
    // Taking a line out cannot fail half-way: the move into the caller's
    // variable and the release of the slot's copy must not throw.
    static_assert(std::is_nothrow_move_assignable_v<Line>);
    static_assert(std::is_nothrow_destructible_v<Line>);

public:
    // Builds the first block (15 lines). Throws std::bad_alloc when its
    // memory cannot be had.
    LogQueue() : largestBlockSlots(kFirstBlockSlots) {
        LogQueueBlock* const first = MakeBlock(kFirstBlockSlots);
        if (first == nullptr) {
            throw std::bad_alloc();
        }
        readBlock.store(first, std::memory_order_relaxed);
        writeBlock.store(first, std::memory_order_relaxed);
        FullFence();
    }

    // Releases every line still queued and frees every block.
    ~LogQueue() {
        FullFence();
        LogQueueBlock* const start = readBlock.load(std::memory_order_relaxed);
        LogQueueBlock* block = start;
        do {
            const std::size_t end = block->writeIndex.load(std::memory_order_relaxed);
            for (std::size_t index = block->readIndex.load(std::memory_order_relaxed); index != end;
                 index = (index + 1) & block->mask) {
                SlotAt(block, index)->~Line();
            }
            LogQueueBlock* const following = block->next.load(std::memory_order_relaxed);
            FreeBlock(block);
            block = following;
        } while (block != start);
    }

    LogQueue(const LogQueue&) = delete;
    LogQueue& operator=(const LogQueue&) = delete;
    LogQueue(LogQueue&&) = delete;
    LogQueue& operator=(LogQueue&&) = delete;

    // Producer thread only. Stores a copy of `line` (or moves it in) and
    // returns true. Returns false only when every block was full and the
    // memory for a new block could not be had; nothing is stored then and an
    // rvalue argument is left as it was. An exception from Line's copy or move
    // constructor propagates with the queue unchanged.
    bool Enqueue(const Line& line) { return Insert(line); }
    bool Enqueue(Line&& line) { return Insert(std::move(line)); }

    // Consumer thread only. Moves the oldest line into `line` and returns
    // true, or returns false and leaves `line` untouched when the queue is
    // empty.
    bool TryDequeue(Line& line) noexcept {
        LogQueueBlock* block = readBlock.load(std::memory_order_relaxed);
        std::size_t read = block->readIndex.load(std::memory_order_relaxed);
        if (read != block->cachedWriteIndex ||
            read != (block->cachedWriteIndex = block->writeIndex.load(std::memory_order_acquire))) {
            Take(block, read, line);
            return true;
        }
        if (block == writeBlock.load(std::memory_order_acquire)) {
            return false;
        }
        // The producer has moved past this block, but it may have put more
        // lines into it before doing so; those writes are visible now.
        block->cachedWriteIndex = block->writeIndex.load(std::memory_order_acquire);
        if (read != block->cachedWriteIndex) {
            Take(block, read, line);
            return true;
        }
        // This block is used up. The producer enters a block only by writing
        // into it, so the next one holds at least one line.
        LogQueueBlock* const following = block->next.load(std::memory_order_acquire);
        read = following->readIndex.load(std::memory_order_relaxed);
        following->cachedWriteIndex = following->writeIndex.load(std::memory_order_acquire);
        readBlock.store(following, std::memory_order_release);
        Take(following, read, line);
        return true;
    }

    // For tests and diagnostics: the number of blocks in the ring, and the
    // slot count of the largest block made so far. Call them only from the
    // producer thread or while neither thread uses the queue.
    std::size_t BlockCount() const noexcept {
        const LogQueueBlock* const start = writeBlock.load(std::memory_order_relaxed);
        std::size_t count = 0;
        const LogQueueBlock* block = start;
        do {
            ++count;
            block = block->next.load(std::memory_order_relaxed);
        } while (block != start);
        return count;
    }
    std::size_t LargestBlockSlots() const noexcept { return largestBlockSlots; }

private:
    static constexpr std::size_t kCacheLine = 64;
    static constexpr std::size_t kInitialCapacity = 15;
    // One slot of every block stays empty.
    static constexpr std::size_t kFirstBlockSlots = std::bit_ceil(kInitialCapacity + 1);
    static constexpr std::size_t kMaxBlockSlots = 512;

    // The consumer's fields, the producer's fields and the fields fixed at
    // creation each have a cache line of their own, so that the two threads
    // do not keep taking the line from each other.
    struct LogQueueBlock {
        LogQueueBlock(Line* slotArray, std::size_t slotCount, void* memory) noexcept
            : next(this), slots(slotArray), mask(slotCount - 1), allocation(memory) {}

        // Consumer side. The producer also sets cachedWriteIndex in a new
        // block, before it links the block in.
        alignas(kCacheLine) std::atomic<std::size_t> readIndex{0};
        std::size_t cachedWriteIndex = 0;

        // Producer side.
        alignas(kCacheLine) std::atomic<std::size_t> writeIndex{0};
        std::size_t cachedReadIndex = 0;

        // Fixed, except that the producer relinks `next` when it puts a new
        // block in after this one.
        alignas(kCacheLine) std::atomic<LogQueueBlock*> next;
        Line* slots;       // slot array; a slot holds a Line only between
                           // readIndex and writeIndex
        std::size_t mask;  // slot count - 1; indices advance as (i + 1) & mask
        void* allocation;  // start of the memory to free
    };

    // A full memory fence, ending construction and beginning destruction.
    // GCC warns that ThreadSanitizer does not model standalone fences; these
    // two only order construction and destruction against the threads' use of
    // the queue, which starting and joining those threads already does, so
    // the warning is turned off here.
#if defined(__SANITIZE_THREAD__) && defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wtsan"
#endif
    static void FullFence() noexcept {
        std::atomic_thread_fence(std::memory_order_seq_cst);
    }
#if defined(__SANITIZE_THREAD__) && defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

    static_assert(std::atomic<std::size_t>::is_always_lock_free);
    static_assert(std::atomic<LogQueueBlock*>::is_always_lock_free);

    // Makes an empty block of `slotCount` slots, or returns null when the
    // memory cannot be had.
    //
    // This is the only place where the queue handles raw memory. One
    // allocation holds the block's fields followed by its slot array: the
    // fields start at the first address in it aligned for them, the slots at
    // the first address after the fields aligned for a Line, and the size
    // allows for both alignment gaps. The fields are constructed here; a Line
    // is constructed in a slot when it is stored and destroyed when it is
    // taken out or the queue goes; FreeBlock gives the memory back.
    static LogQueueBlock* MakeBlock(std::size_t slotCount) noexcept {
        constexpr std::size_t kBlockAlign = alignof(LogQueueBlock);
        constexpr std::size_t kSlotAlign = alignof(Line);
        const std::size_t bytes =
            (kBlockAlign - 1) + sizeof(LogQueueBlock) + (kSlotAlign - 1) + sizeof(Line) * slotCount;
        void* const memory = Heap::Allocate(bytes);
        if (memory == nullptr) {
            return nullptr;
        }
        char* const fieldsAt = AlignUp(static_cast<char*>(memory), kBlockAlign);
        char* const slotsAt = AlignUp(fieldsAt + sizeof(LogQueueBlock), kSlotAlign);
        return ::new (static_cast<void*>(fieldsAt))
            LogQueueBlock(reinterpret_cast<Line*>(slotsAt), slotCount, memory);
    }

    // Frees a block whose slots hold no line any more.
    static void FreeBlock(LogQueueBlock* block) noexcept {
        void* const memory = block->allocation;
        block->~LogQueueBlock();
        Heap::Free(memory);
    }

    static char* AlignUp(char* address, std::size_t alignment) noexcept {
        const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(address) % alignment;
        return misalignment == 0 ? address : address + (alignment - misalignment);
    }

    // The Line living in slot `index`.
    static Line* SlotAt(LogQueueBlock* block, std::size_t index) noexcept {
        return std::launder(block->slots + index);
    }

    template <typename Arg>
    static void Construct(LogQueueBlock* block, std::size_t index, Arg&& line) {
        ::new (static_cast<void*>(block->slots + index)) Line(std::forward<Arg>(line));
    }

    // Moves slot `index` of the consumer's block into `line`, releases the
    // slot's copy and hands the slot back to the producer.
    static void Take(LogQueueBlock* block, std::size_t index, Line& line) noexcept {
        Line* const slot = SlotAt(block, index);
        line = std::move(*slot);
        slot->~Line();
        block->readIndex.store((index + 1) & block->mask, std::memory_order_release);
    }

    template <typename Arg>
    bool Insert(Arg&& line) {
        LogQueueBlock* const block = writeBlock.load(std::memory_order_relaxed);
        const std::size_t write = block->writeIndex.load(std::memory_order_relaxed);
        const std::size_t nextWrite = (write + 1) & block->mask;
        if (nextWrite != block->cachedReadIndex ||
            nextWrite !=
                (block->cachedReadIndex = block->readIndex.load(std::memory_order_acquire))) {
            Construct(block, write, std::forward<Arg>(line));
            block->writeIndex.store(nextWrite, std::memory_order_release);
            return true;
        }

        // The write block is full. Every block between it and the consumer's
        // block is empty, so unless the next block is the consumer's, move on
        // to it.
        LogQueueBlock* const following = block->next.load(std::memory_order_relaxed);
        if (following != readBlock.load(std::memory_order_acquire)) {
            following->cachedReadIndex = following->readIndex.load(std::memory_order_acquire);
            const std::size_t at = following->writeIndex.load(std::memory_order_relaxed);
            Construct(following, at, std::forward<Arg>(line));
            following->writeIndex.store((at + 1) & following->mask, std::memory_order_release);
            writeBlock.store(following, std::memory_order_release);
            return true;
        }

        // No free block: put a new one in between the write block and the
        // consumer's block, so that its lines come after the write block's.
        const std::size_t slotCount =
            largestBlockSlots < kMaxBlockSlots ? largestBlockSlots * 2 : largestBlockSlots;
        LogQueueBlock* const fresh = MakeBlock(slotCount);
        if (fresh == nullptr) {
            return false;
        }
        try {
            Construct(fresh, 0, std::forward<Arg>(line));
        } catch (...) {
            FreeBlock(fresh);
            throw;
        }
        largestBlockSlots = slotCount;
        fresh->writeIndex.store(1, std::memory_order_relaxed);
        fresh->cachedWriteIndex = 1;
        fresh->next.store(following, std::memory_order_relaxed);
        block->next.store(fresh, std::memory_order_release);
        writeBlock.store(fresh, std::memory_order_release);
        return true;
    }

    // Written by the consumer only; on a cache line of its own.
    alignas(kCacheLine) std::atomic<LogQueueBlock*> readBlock{nullptr};
    // Written by the producer only; together on the next cache line.
    alignas(kCacheLine) std::atomic<LogQueueBlock*> writeBlock{nullptr};
    std::size_t largestBlockSlots;
};
