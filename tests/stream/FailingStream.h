#pragma once

// An input stream that fails as a disk does, for the read errors of the
// layers and the header.

#include <cerrno>
#include <istream>
#include <streambuf>
#include <string>
#include <utility>

// A stream buffer that gives `good` bytes, then fails as a disk does.
class FailingBuffer : public std::streambuf {
public:
    explicit FailingBuffer(std::string good) : good(std::move(good)) {
        setg(this->good.data(), this->good.data(), this->good.data() + this->good.size());
    }

protected:
    int_type underflow() override {
        errno = EIO;
        throw std::ios_base::failure("the disk failed");
    }

private:
    std::string good;
};

struct FailingStream : std::istream {
    explicit FailingStream(std::string good) : std::istream(nullptr), buffer(std::move(good)) {
        rdbuf(&buffer);
    }
    FailingBuffer buffer;
};
