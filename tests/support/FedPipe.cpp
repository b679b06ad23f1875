#include "FedPipe.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <algorithm>
#include <cerrno>

FedPipe::FedPipe(std::string bytes, After after) {
    int ends[2];
#ifdef _WIN32
    // An anonymous pipe, binary, its ends not inherited by child processes.
    if (_pipe(ends, 1 << 16, _O_BINARY | _O_NOINHERIT) != 0) {
        return;
    }
#else
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return;
    }
    // A reader that goes early gives EPIPE, not the end of the test.
    signal(SIGPIPE, SIG_IGN);
#endif
    readEnd = ends[0];
    writeEnd = ends[1];
    feeder = std::thread([this, bytes = std::move(bytes), after] { Feed(bytes, after); });
}

FedPipe::~FedPipe() {
    Close();
    if (feeder.joinable()) {
        feeder.join();
    }
    if (readEnd >= 0) {
        close(readEnd);
    }
}

int FedPipe::TakeReadEnd() {
    const int taken = readEnd;
    readEnd = -1;
    return taken;
}

void FedPipe::Close() {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        closing = true;
    }
    closeAsked.notify_all();
}

void FedPipe::Feed(std::string bytes, After after) {
    constexpr std::size_t kPieces[] = {7, 100, 4096, 65536};
    std::size_t done = 0;
    for (int i = 0; done < bytes.size(); ++i) {
        // At most 64 KiB: a count that fits write()'s on both systems.
        const auto piece = static_cast<unsigned int>(std::min(bytes.size() - done, kPieces[i % 4]));
        const auto n = write(writeEnd, bytes.data() + done, piece);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;  // the reader has gone
        }
        done += static_cast<std::size_t>(n);
    }
    allWritten.store(done == bytes.size());
    if (after == After::KeepOpen) {
        std::unique_lock<std::mutex> lock(mutex);
        closeAsked.wait(lock, [this] { return closing; });
    }
    close(writeEnd);
}
