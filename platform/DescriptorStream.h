#pragma once

// DescriptorStream: an input stream over a file descriptor it owns, read
// front to back and never seeking, so that a pipe, a FIFO or standard input
// reads as a file does.
//
//   reads      through a buffer of its own; a read of at least a buffer's
//              size goes straight into the caller's memory
//   errors     a failed read throws inside the stream buffer, so the stream
//              turns bad (as a file stream does) with errno and Error() set
//              to the system's reason
//   Interrupt  from any thread: a read waiting for data on a pipe ends at
//              once (on Windows within 10 ms), and so does every later read,
//              as a read error with ECANCELED
//   Windows    the descriptor is the C library's (_wopen, _open_osfhandle,
//              0 for standard input), read through its handle
//   seeking    none: tellg and seekg fail, and nothing reads past what the
//              caller asked for beyond the buffer

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <streambuf>
#include <string>
#include <vector>

class DescriptorBuffer : public std::streambuf {
public:
    static constexpr std::size_t kDefaultBufferSize = std::size_t{128} << 10;

    // Takes ownership of `descriptor` (closed with the buffer).
    explicit DescriptorBuffer(int descriptor, std::size_t bufferSize = kDefaultBufferSize);
    ~DescriptorBuffer() override;
    DescriptorBuffer(const DescriptorBuffer&) = delete;
    DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;

    void Interrupt();
    int Descriptor() const { return descriptor; }
    // errno of the read that failed; 0 while none has.
    int Error() const { return error; }
    // Bytes read from the descriptor so far (from any thread: for progress
    // while a reader waits on a slow pipe).
    std::int64_t BytesRead() const { return bytesRead.load(std::memory_order_relaxed); }

protected:
    int_type underflow() override;
    std::streamsize xsgetn(char_type* into, std::streamsize count) override;

private:
    // Up to `count` bytes, as many as one read gives; 0 at the end. Waits
    // for data, but no longer than until Interrupt. Throws on a read error.
    std::size_t ReadSome(char* into, std::size_t count);
    // ReadSome, counted.
    std::size_t Take(char* into, std::size_t count);
    [[noreturn]] void Fail(int systemError);

    int descriptor;
    int wakeup = -1;       // an eventfd that Interrupt signals (Linux); -1 for a file
    bool mayWait = false;  // a pipe, socket or terminal: reads may wait for data
    std::atomic<bool> interrupted{false};
    std::atomic<std::int64_t> bytesRead{0};
    int error = 0;
    std::vector<char> buffer;
};

// A descriptor reading the file at `path` (UTF-8; on Windows opened from its
// UTF-16 form, shared with writers), not inherited by child processes; -1
// with errno set when it cannot be opened (EISDIR for a folder on Windows,
// which opens none to read).
int OpenToRead(const std::string& path);

class DescriptorStream : public std::istream {
public:
    explicit DescriptorStream(int descriptor,
                              std::size_t bufferSize = DescriptorBuffer::kDefaultBufferSize);

    // Ends a read that waits for data, and every later read (thread-safe).
    void Interrupt() { buffer.Interrupt(); }
    int Descriptor() const { return buffer.Descriptor(); }
    int Error() const { return buffer.Error(); }
    std::int64_t BytesRead() const { return buffer.BytesRead(); }

private:
    DescriptorBuffer buffer;
};
