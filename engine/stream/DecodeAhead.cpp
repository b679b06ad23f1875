/*
 * A worker thread decodes blocks into a queue that Next empties, with one mutex guarding the
 * queue, the spares, the byte counts and the flags. The decoder itself runs outside the lock, so
 * Next can take waiting blocks meanwhile. Spent blocks travel back through Next to the worker,
 * which reuses their storage.
 */
#include "engine/stream/DecodeAhead.h"

#include <utility>

#include "platform/WorkerThread.h"

DecodeAhead::DecodeAhead(Decoder decoder, Limits limits)
    : decoder(std::move(decoder)), limits(limits), worker([this] {
          KeepSignalsFromThisThread();
          Run();
      }) {}

DecodeAhead::~DecodeAhead() {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    roomMade.notify_all();
    worker.join();
}

// Call with the mutex held. The coming block's size is unknown, so 31 MiB counted under a 32 MiB
// limit still admits one of any size.
bool DecodeAhead::HasRoom() const {
    return ready.size() < limits.blocks && readyBytes + heldBytes < limits.bytes;
}

void DecodeAhead::Run() {
    for (;;) {
        DecodedBlock block;
        {
            std::unique_lock<std::mutex> lock(mutex);
            roomMade.wait(lock, [this] { return stopping || HasRoom(); });
            if (stopping) {
                return;
            }
            if (!spare.empty()) {
                block = std::move(spare.back());
                spare.pop_back();
            }
        }
        try {
            decoder(block);
        } catch (...) {
            block.error = std::current_exception();
        }
        // Read before the block is moved into the queue, which gives up its contents.
        const bool terminal = block.Terminal();
        {
            const std::lock_guard<std::mutex> lock(mutex);
            readyBytes += block.data.size();
            ready.push_back(std::move(block));
            terminalQueued = terminal;
        }
        blockReady.notify_one();
        if (terminal) {
            return;
        }
    }
}

void DecodeAhead::Next(DecodedBlock& block) {
    DecodedBlock released;  // freed outside the lock
    {
        // The caller's last block is given back: it no longer counts, so the
        // decoder can go on even when that block was larger than the limit.
        std::unique_lock<std::mutex> lock(mutex);
        if (heldBytes != 0) {
            heldBytes = 0;
            roomMade.notify_one();
        }
        blockReady.wait(lock, [this] { return !ready.empty() || terminalQueued; });
        if (ready.empty()) {
            released = std::move(block);
            block = DecodedBlock();
            heldBytes = 0;
            return;
        }
        // The queue's front slot now holds the caller's spent block, and the sizes below are the
        // new block's.
        std::swap(block, ready.front());
        DecodedBlock spent = std::move(ready.front());
        ready.pop_front();
        readyBytes -= block.data.size();
        heldBytes = block.data.size();
        if (spent.data.capacity() <= limits.keptCapacity && spare.size() < limits.blocks) {
            spare.push_back(std::move(spent));
        } else {
            released = std::move(spent);
        }
    }
    // Taking a block only shifts its bytes from waiting to held, so the room gained here is in the
    // block count.
    roomMade.notify_one();
}
