#include "platform/DescriptorStream.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace {

// Without an eventfd to wake it, a waiting read looks for an interruption
// this often.
constexpr int kInterruptCheckMs = 100;

// Whether reads of the file behind `descriptor` may wait for data: anything
// but a regular file or a block device (a pipe, socket, terminal, ...).
bool ReadsMayWait(int descriptor) {
    struct stat info {};
    if (fstat(descriptor, &info) != 0) {
        return true;
    }
    return !S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode) && !S_ISDIR(info.st_mode);
}

}  // namespace

DescriptorBuffer::DescriptorBuffer(int descriptor, std::size_t bufferSize)
    : descriptor(descriptor),
      mayWait(ReadsMayWait(descriptor)),
      buffer(std::max<std::size_t>(bufferSize, 1)) {
    if (mayWait) {
        wakeup = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    }
    setg(buffer.data(), buffer.data(), buffer.data());
}

DescriptorBuffer::~DescriptorBuffer() {
    if (descriptor >= 0) {
        close(descriptor);
    }
    if (wakeup >= 0) {
        close(wakeup);
    }
}

void DescriptorBuffer::Interrupt() {
    interrupted.store(true);
    if (wakeup >= 0) {
        const std::uint64_t one = 1;
        (void)!write(wakeup, &one, sizeof one);
    }
}

void DescriptorBuffer::Fail(int systemError) {
    error = systemError;
    errno = systemError;
    throw std::ios_base::failure(std::strerror(systemError),
                                 std::error_code(systemError, std::system_category()));
}

std::size_t DescriptorBuffer::ReadSome(char* into, std::size_t count) {
    for (;;) {
        if (interrupted.load()) {
            Fail(ECANCELED);
        }
        if (mayWait) {
            pollfd waits[2] = {{descriptor, POLLIN, 0}, {wakeup, POLLIN, 0}};
            const nfds_t watched = wakeup >= 0 ? 2 : 1;
            const int ready = poll(waits, watched, wakeup >= 0 ? -1 : kInterruptCheckMs);
            if (ready < 0 && errno != EINTR) {
                Fail(errno);
            }
            if (ready <= 0 || waits[0].revents == 0) {
                continue;  // a signal, the time to look again, or the wake-up
            }
        }
        const ssize_t taken = read(descriptor, into, count);
        if (taken >= 0) {
            return static_cast<std::size_t>(taken);
        }
        // EAGAIN: someone else made the descriptor non-blocking; poll waits.
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            Fail(errno);
        }
    }
}

int OpenToRead(const std::string& path) {
    return open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

DescriptorStream::DescriptorStream(int descriptor, std::size_t bufferSize)
    : std::istream(nullptr), buffer(descriptor, bufferSize) {
    rdbuf(&buffer);
}
