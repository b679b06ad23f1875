#pragma once

// A pipe whose write end a thread of its own feeds with given bytes, in
// pieces of uneven size (7, 100, 4096, 65536 bytes in turn, so that header
// lines are split across reads), then closes, or keeps open to leave the
// reader waiting on a silent pipe.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class FedPipe {
public:
    enum class After { Close, KeepOpen };

    explicit FedPipe(std::string bytes, After after = After::Close);
    // Waits until the bytes are written or the reader has gone (so the read
    // end's owner must go first, or read to the end), then closes.
    ~FedPipe();
    FedPipe(const FedPipe&) = delete;
    FedPipe& operator=(const FedPipe&) = delete;

    // The read end, for the caller to own; -1 when no pipe could be made.
    int TakeReadEnd();
    // Ends the data of a pipe kept open, once the bytes are written.
    void Close();
    // Whether every byte has been written into the pipe.
    bool AllWritten() const { return allWritten.load(); }

private:
    void Feed(std::string bytes, After after);

    int readEnd = -1;
    int writeEnd = -1;
    std::atomic<bool> allWritten{false};
    std::mutex mutex;
    std::condition_variable closeAsked;
    bool closing = false;
    std::thread feeder;
};
