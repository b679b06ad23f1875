#include "platform/WorkerThread.h"

// Windows delivers no asynchronous signals to threads (Ctrl-C runs a handler
// on a thread of its own), so there is nothing to keep away.
void KeepSignalsFromThisThread() {}
