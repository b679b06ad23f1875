// A worker thread: it runs its body, with the process's signals kept from it.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <pthread.h>

#include <csignal>
#endif

#include <thread>

#include "platform/WorkerThread.h"

namespace {

// Whether this thread blocks SIGINT and leaves its own faults deliverable.
bool KeepsSignals() {
#ifndef _WIN32
    sigset_t blocked;
    pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    return sigismember(&blocked, SIGINT) == 1 && sigismember(&blocked, SIGSEGV) == 0;
#else
    return true;  // Windows sends no signals to threads
#endif
}

TEST(WorkerThread, RunsItsBodyWithSignalsKeptFromIt) {
    std::thread worker;
    bool ran = false;
    bool keepsSignals = false;
    ASSERT_FALSE(StartWorkerThread(worker, [&] {
        ran = true;
        keepsSignals = KeepsSignals();
    }));
    ASSERT_TRUE(worker.joinable());
    worker.join();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(keepsSignals);
}

}  // namespace
