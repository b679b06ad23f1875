#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "cli/SignalStop.h"

namespace {

// Windows gives a handler of a closing console about five seconds.
constexpr auto kCloseGrace = std::chrono::milliseconds(4500);

std::mutex activeMutex;
std::condition_variable activeGone;
SignalStop* active = nullptr;  // the SignalStop that lives, guarded by activeMutex

BOOL WINAPI OnControl(DWORD event) {
    const bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
    std::unique_lock<std::mutex> lock(activeMutex);
    if (active == nullptr) {
        return FALSE;  // the next handler decides
    }
    active->Ask(interrupt ? SIGINT : SIGTERM);
    if (!interrupt) {
        // The process ends as this returns: it waits for the stop to be done.
        activeGone.wait_for(lock, kCloseGrace, [] { return active == nullptr; });
    }
    return TRUE;
}

}  // namespace

SignalStop::SignalStop() {
    {
        const std::lock_guard<std::mutex> lock(activeMutex);
        active = this;
    }
    SetConsoleCtrlHandler(OnControl, TRUE);
}

SignalStop::~SignalStop() {
    SetConsoleCtrlHandler(OnControl, FALSE);
    {
        const std::lock_guard<std::mutex> lock(activeMutex);
        active = nullptr;
    }
    activeGone.notify_all();
}

SignalStop::Aside::Aside(SignalStop& stop) : stop(stop) {
    // The next handler decides meanwhile: the prompt's, then the console
    // session's, which ends the program as the signal would.
    const std::lock_guard<std::mutex> lock(activeMutex);
    active = nullptr;
}

SignalStop::Aside::~Aside() {
    const std::lock_guard<std::mutex> lock(activeMutex);
    active = &stop;
}

void SignalStop::Ask(int signal) {
    int none = 0;
    if (caught.compare_exchange_strong(none, signal)) {
        source.request_stop();
    }
}
