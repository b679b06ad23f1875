#include "engine/stream/DecodeAheadStream.h"

#include <utility>

#include "platform/WorkerThread.h"

DecodeAheadStream::DecodeAheadStream(BlockStream& below, Limits limits)
    : below(below), limits(limits) {
    // When the system has no thread to give, `worker` stays empty and the
    // reader's thread reads below.
    StartWorkerThread(worker, [this] { Run(); });
}

DecodeAheadStream::~DecodeAheadStream() {
    // The thread goes first: it uses the layer below and this object.
    StopThread();
}

void DecodeAheadStream::StopThread() {
    if (!worker.joinable()) {
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    roomMade.notify_all();
    worker.join();
}

void DecodeAheadStream::ReadBelow(ReadAhead& block) {
    block.bytes.clear();
    block.error = nullptr;
    try {
        const Block read = below.ReadBlock();
        if (read.storage != nullptr && read.bytes.size() == read.storage->size()) {
            block.bytes.swap(*read.storage);  // the layer's buffer, for a spent one
        } else {
            block.bytes.Append(read.bytes.data(), read.bytes.size());
        }
        block.sourcePosition = read.sourcePosition;
    } catch (...) {
        block.error = std::current_exception();
    }
}

bool DecodeAheadStream::HasRoom() const {
    return ready.size() < limits.blocks && readyBytes + heldBytes < limits.bytes;
}

void DecodeAheadStream::Run() {
    for (;;) {
        ReadAhead block;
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
        ReadBelow(block);
        const bool last = block.Last();
        {
            const std::lock_guard<std::mutex> lock(mutex);
            readyBytes += block.bytes.size();
            ready.push_back(std::move(block));
        }
        blockReady.notify_one();
        if (last) {
            return;
        }
    }
}

void DecodeAheadStream::TakeNext() {
    ReadAhead released;  // freed outside the lock
    {
        // The block last handed out is given back: it no longer counts, so
        // the thread can go on even when that block was larger than the limit.
        std::unique_lock<std::mutex> lock(mutex);
        if (heldBytes != 0) {
            heldBytes = 0;
            roomMade.notify_one();
        }
        blockReady.wait(lock, [this] { return !ready.empty(); });
        std::swap(current, ready.front());
        ReadAhead spent = std::move(ready.front());
        ready.pop_front();
        readyBytes -= current.bytes.size();
        heldBytes = current.bytes.size();
        if (spent.bytes.capacity() <= limits.keptCapacity && spare.size() < limits.blocks) {
            spare.push_back(std::move(spent));
        } else {
            released = std::move(spent);
        }
    }
    roomMade.notify_one();
}

Block DecodeAheadStream::ReadBlock() {
    if (error) {
        std::rethrow_exception(error);
    }
    if (ended) {
        return {{}, position};
    }
    if (worker.joinable()) {
        TakeNext();
        if (current.Last()) {
            StopThread();  // it has read its last block
        }
    } else {
        ReadBelow(current);
    }
    if (current.error) {
        error = current.error;
        std::rethrow_exception(error);
    }
    position = current.sourcePosition;
    if (current.bytes.empty()) {
        ended = true;
        return {{}, position};
    }
    return {current.bytes.View(), position};
}
