#pragma once

// Setting up a thread the engine starts for its own work.

#include <functional>
#include <system_error>
#include <thread>

// Blocks the process's asynchronous signals (SIGINT, SIGTERM, ...) in the
// calling thread, so that they reach the application's own threads and the
// application decides what a signal does (for example: stop the extraction
// cleanly) instead of a worker thread being picked to take it.
void KeepSignalsFromThisThread();

// Starts `thread` (not running yet) on `body`, its signals kept from it as
// above. The system's error when it has no thread to give; `thread` is then
// left as it was.
std::error_code StartWorkerThread(std::thread& thread, std::function<void()> body);
