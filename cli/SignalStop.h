#pragma once

// SignalStop: turns SIGINT and SIGTERM into a stop request for the engine
// while it lives, so that a run interrupted at the terminal ends cleanly:
// the threads joined, every file reported as written whole.
//
// On Linux the signals are blocked in this thread and in every thread
// started after it, and taken by a thread of its own from a signalfd; when
// it goes (at once: the thread waits on a descriptor, never on a timer),
// they are unblocked. On Windows a console control handler takes Ctrl-C and
// Ctrl-Break as SIGINT, and closing the console, logging off or shutting
// down as SIGTERM; for those the handler holds the process until the stop
// is done (Windows ends it once the handler returns).
//
// While an Aside lives (a password prompt), the signals take their course as
// if no SignalStop lived: the prompt puts the terminal back and the program
// ends as the signal says.

#include <atomic>
#include <csignal>
#include <stop_token>
#include <thread>
#ifndef _WIN32
#include <condition_variable>
#include <mutex>
#endif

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

    // Steps aside on the thread that makes it, for as long as it lives.
    class Aside {
    public:
        explicit Aside(SignalStop& stop);
        ~Aside();
        Aside(const Aside&) = delete;
        Aside& operator=(const Aside&) = delete;

    private:
        SignalStop& stop;
#ifndef _WIN32
        sigset_t kept{};  // this thread's mask before
#endif
    };

private:
    std::stop_source source;
    std::atomic<int> caught{0};
#ifndef _WIN32
    // A descriptor closed when it goes.
    struct Descriptor {
        int fd = -1;
        Descriptor() = default;
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;
        ~Descriptor();
    };

    void Watch();
    void Wake();

    sigset_t signals{};
    sigset_t previous{};
    Descriptor taken;   // a signalfd of SIGINT and SIGTERM
    Descriptor wakeup;  // an eventfd: the watcher looks at `done` and `asides`
    // The watcher reads `taken` only while no Aside lives.
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    int asides = 0;
    bool watching = false;  // waiting on `taken`, where it would take the signals
    std::thread watcher;
#endif
};
