#pragma once

// OutcomeQueue: outcomes of entries finished on writer threads, waiting to
// be told on the extraction's own thread.

#include <atomic>
#include <mutex>
#include <vector>

#include "engine/archive/EntryOutcome.h"

class OutcomeQueue {
public:
    // From any thread.
    void Push(EntryOutcome&& outcome) {
        const std::lock_guard<std::mutex> lock(mutex);
        waiting.push_back(std::move(outcome));
        any.store(true, std::memory_order_release);
    }

    // Appends everything waiting to `into`, in the order it came.
    void TakeAll(std::vector<EntryOutcome>& into) {
        if (!any.load(std::memory_order_acquire)) {
            return;
        }
        const std::lock_guard<std::mutex> lock(mutex);
        for (EntryOutcome& outcome : waiting) {
            into.push_back(std::move(outcome));
        }
        waiting.clear();
        any.store(false, std::memory_order_relaxed);
    }

private:
    std::mutex mutex;
    std::vector<EntryOutcome> waiting;
    std::atomic<bool> any{false};
};
