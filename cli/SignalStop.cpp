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
    done.store(true);
    watcher.join();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void SignalStop::Watch() {
    // Looks for the end every 50 ms; a signal is taken as soon as it comes.
    const timespec wait{0, 50'000'000};
    while (!done.load()) {
        const int signal = sigtimedwait(&signals, nullptr, &wait);
        if (signal > 0) {
            Ask(signal);
        }
    }
}

void SignalStop::Ask(int signal) {
    int none = 0;
    if (caught.compare_exchange_strong(none, signal)) {
        source.request_stop();
    }
}
