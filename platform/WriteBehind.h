#pragma once

// WriteBehind: one thread that runs the writes handed to it, in the order
// they came, while the caller goes on filling its next buffer. Each write
// keeps its own account of failure.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class WriteBehind {
public:
    using Write = std::function<void()>;

    WriteBehind() = default;
    // Runs what is still queued, then stops the thread.
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Starts the thread; false when it cannot be started (the caller then
    // writes for itself).
    bool Start();
    bool Running() const { return worker.joinable(); }

    // Queues `write`. Whatever it reads must stay untouched until a `Wait`
    // has seen it finish. It must not throw.
    void Submit(Write write);
    // Waits until at most `pending` writes are queued or running.
    void Wait(std::size_t pending);

private:
    void Run();

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Write> queue;
    std::size_t running = 0;  // 1 while the thread runs a write it took
    bool stopping = false;
    std::thread worker;
};
