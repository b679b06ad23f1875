#pragma once

// SignalStop: turns SIGINT and SIGTERM into a stop request for the engine
// while it lives, so that a run interrupted at the terminal ends cleanly:
// the threads joined, every file reported as written whole.
//
// The signals are blocked in this thread and in every thread started after
// it, and taken by a thread of its own; when it goes, they are unblocked.

#include <atomic>
#include <csignal>
#include <stop_token>
#include <thread>

class SignalStop {
public:
    SignalStop();
    ~SignalStop();
    SignalStop(const SignalStop&) = delete;
    SignalStop& operator=(const SignalStop&) = delete;

    std::stop_token Token() const { return source.get_token(); }
    // The signal that asked for the stop; 0 when none came.
    int Signal() const { return caught.load(); }

private:
    void Watch();

    std::stop_source source;
    std::atomic<int> caught{0};
    std::atomic<bool> done{false};
    sigset_t signals{};
    sigset_t previous{};
    std::thread watcher;
};
