#include "cli/ProgressTicker.h"

#include <utility>

#include "platform/WorkerThread.h"

ProgressTicker::ProgressTicker(ProgressBar& bar, std::function<std::int64_t()> bytesRead)
    : bar(bar), bytesRead(std::move(bytesRead)), thread([this] { Run(); }) {}

ProgressTicker::~ProgressTicker() {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    stopped.notify_all();
    thread.join();
}

void ProgressTicker::Run() {
    // Ctrl-C belongs to the thread that reads the backup.
    KeepSignalsFromThisThread();
    std::unique_lock<std::mutex> lock(mutex);
    while (!stopped.wait_for(lock, kInterval, [this] { return stopping; })) {
        lock.unlock();
        bar.Tick(bytesRead());
        lock.lock();
    }
}
