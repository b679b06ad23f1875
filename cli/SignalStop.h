#pragma once

// SignalStop: turns SIGINT and SIGTERM into a stop request for the engine
// while it lives, so that a run interrupted at the terminal ends cleanly:
// the threads joined, every file reported as written whole.
//
// On Linux the signals are blocked in this thread and in every thread
// started after it, and taken by a thread of its own; when it goes, they are
// unblocked. On Windows a console control handler takes Ctrl-C and
// Ctrl-Break as SIGINT, and closing the console, logging off or shutting
// down as SIGTERM; for those the handler holds the process until the stop
// is done (Windows ends it once the handler returns).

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

    // Asks for the stop as `signal` would (the first one counts).
    void Ask(int signal);

private:
    std::stop_source source;
    std::atomic<int> caught{0};
#ifndef _WIN32
    void Watch();

    std::atomic<bool> done{false};
    sigset_t signals{};
    sigset_t previous{};
    std::thread watcher;
#endif
};
