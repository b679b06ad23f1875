#include "platform/WorkerThread.h"

#include <pthread.h>

#include <csignal>
#include <initializer_list>

void KeepSignalsFromThisThread() {
    sigset_t signals;
    sigfillset(&signals);
    // Signals that report a fault of this thread itself stay deliverable.
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP}) {
        sigdelset(&signals, fault);
    }
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}
