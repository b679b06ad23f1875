#include <utility>

#include "platform/WorkerThread.h"

std::error_code StartWorkerThread(std::thread& thread, std::function<void()> body) {
    try {
        thread = std::thread([body = std::move(body)] {
            KeepSignalsFromThisThread();
            body();
        });
    } catch (const std::system_error& error) {
        return error.code();
    }
    return {};
}
