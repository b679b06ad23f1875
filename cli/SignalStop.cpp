#include "cli/SignalStop.h"

#include <pthread.h>

#include <ctime>

SignalStop::SignalStop() {
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, &previous);
    watcher = std::thread([this] { Watch(); });
}

SignalStop::~SignalStop() {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    changed.notify_all();
    watcher.join();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void SignalStop::Watch() {
    // Looks for the end and for an Aside every 50 ms; a signal is taken as
    // soon as it comes.
    const timespec wait{0, 50'000'000};
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return done || asides == 0; });
        if (done) {
            return;
        }
        watching = true;
        lock.unlock();
        const int signal = sigtimedwait(&signals, nullptr, &wait);
        if (signal > 0) {
            Ask(signal);
        }
        lock.lock();
        watching = false;
        changed.notify_all();
    }
}

SignalStop::Aside::Aside(SignalStop& stop) : stop(stop) {
    {
        // The watcher out of sigtimedwait first, or it could take a signal
        // meant for the prompt.
        std::unique_lock<std::mutex> lock(stop.mutex);
        ++stop.asides;
        stop.changed.wait(lock, [&stop] { return !stop.watching; });
    }
    pthread_sigmask(SIG_SETMASK, &stop.previous, &kept);
}

SignalStop::Aside::~Aside() {
    pthread_sigmask(SIG_SETMASK, &kept, nullptr);
    {
        const std::lock_guard<std::mutex> lock(stop.mutex);
        --stop.asides;
    }
    stop.changed.notify_all();
}

void SignalStop::Ask(int signal) {
    int none = 0;
    if (caught.compare_exchange_strong(none, signal)) {
        source.request_stop();
    }
}
