#include "cli/SignalStop.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

SignalStop::Descriptor::~Descriptor() {
    if (fd >= 0) {
        close(fd);
    }
}

SignalStop::SignalStop() {
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, &previous);
    taken.fd = signalfd(-1, &signals, SFD_CLOEXEC);
    wakeup.fd = eventfd(0, EFD_CLOEXEC);
    watcher = std::thread([this] { Watch(); });
}

SignalStop::~SignalStop() {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    changed.notify_all();
    Wake();
    watcher.join();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void SignalStop::Wake() {
    const std::uint64_t one = 1;
    while (write(wakeup.fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void SignalStop::Watch() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return done || asides == 0; });
        if (done) {
            return;
        }
        watching = true;
        lock.unlock();
        // Without its descriptors (none left to the process), it looks
        // again every 50 ms rather than waiting for a wake-up that cannot come.
        const int wait = taken.fd >= 0 && wakeup.fd >= 0 ? -1 : 50;
        pollfd ready[2] = {{taken.fd, POLLIN, 0}, {wakeup.fd, POLLIN, 0}};
        if (poll(ready, 2, wait) > 0) {
            if ((ready[0].revents & POLLIN) != 0) {
                signalfd_siginfo info{};
                if (read(taken.fd, &info, sizeof info) == sizeof info) {
                    Ask(static_cast<int>(info.ssi_signo));
                }
            }
            if ((ready[1].revents & POLLIN) != 0) {
                std::uint64_t count = 0;
                (void)!read(wakeup.fd, &count, sizeof count);
            }
        }
        lock.lock();
        watching = false;
        changed.notify_all();
    }
}

SignalStop::Aside::Aside(SignalStop& stop) : stop(stop) {
    {
        // The watcher away from the signalfd first, or it could take a
        // signal meant for the prompt.
        std::unique_lock<std::mutex> lock(stop.mutex);
        ++stop.asides;
        stop.Wake();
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
