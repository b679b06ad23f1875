#pragma once

// Setting up a thread the engine starts for its own work.

// Blocks the process's asynchronous signals (SIGINT, SIGTERM, ...) in the
// calling thread, so that they reach the application's own threads and the
// application decides what a signal does (for example: stop the extraction
// cleanly) instead of a worker thread being picked to take it.
void KeepSignalsFromThisThread();
