#include "platform/WriteBehind.h"

#include <system_error>

#include "platform/WorkerThread.h"

WriteBehind::~WriteBehind() {
    if (!worker.joinable()) {
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    worker.join();
}

bool WriteBehind::Start() {
    if (worker.joinable()) {
        return true;
    }
    return !StartWorkerThread(worker, [this] { Run(); });
}

void WriteBehind::Submit(Write write) {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(std::move(write));
    }
    changed.notify_all();
}

void WriteBehind::Wait(std::size_t pending) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return queue.size() + running <= pending; });
}

void WriteBehind::Run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return stopping || !queue.empty(); });
        if (queue.empty()) {
            return;  // stopping, and nothing left to write
        }
        Write write = std::move(queue.front());
        queue.pop_front();
        running = 1;
        lock.unlock();
        try {
            write();
        } catch (...) {
            // Each write accounts for its own failure; nothing may end the thread.
        }
        lock.lock();
        running = 0;
        changed.notify_all();
    }
}
