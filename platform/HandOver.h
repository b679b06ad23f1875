#pragma once

// HandOver<T>: items made on any thread, waiting for one thread to take
// them all at once, in the order they came. Pushing takes a mutex; taking
// when nothing waits costs one atomic load, so a consumer that looks often
// (a window's timer, an entry loop) pays next to nothing while idle.

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

template <typename T>
class HandOver {
public:
    // From any thread.
    void Push(T&& item) {
        const std::lock_guard<std::mutex> lock(mutex);
        waiting.push_back(std::move(item));
        any.store(true, std::memory_order_release);
    }

    // Appends everything waiting to `into`, in the order it came.
    void TakeAll(std::vector<T>& into) {
        if (!any.load(std::memory_order_acquire)) {
            return;
        }
        const std::lock_guard<std::mutex> lock(mutex);
        if (into.empty()) {
            into.swap(waiting);
        } else {
            for (T& item : waiting) {
                into.push_back(std::move(item));
            }
            waiting.clear();
        }
        any.store(false, std::memory_order_relaxed);
    }

private:
    std::mutex mutex;
    std::vector<T> waiting;
    std::atomic<bool> any{false};
};
