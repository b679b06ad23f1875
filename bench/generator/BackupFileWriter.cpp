#include "BackupFileWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

constexpr char kHeader[] = "ANDROID BACKUP\n5\n1\nnone\n";
constexpr int kWindowBits = 15;
constexpr int kMemLevel = 8;

std::runtime_error FileError(const std::string& what, const std::string& path) {
    return std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

}  // namespace

BackupFileWriter::BackupFileWriter(std::string target, int level)
    : path(std::move(target)), partPath(path + ".part") {
    file.reset(std::fopen(partPath.c_str(), "wb"));
    if (!file) {
        throw FileError("cannot create", partPath);
    }
    if (deflateInit2(&stream, level, Z_DEFLATED, kWindowBits, kMemLevel, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    const std::size_t headerSize = sizeof kHeader - 1;
    if (std::fwrite(kHeader, 1, headerSize, file.get()) != headerSize) {
        throw FileError("cannot write", partPath);
    }
    fileBytes = headerSize;
}

BackupFileWriter::~BackupFileWriter() {
    deflateEnd(&stream);
    if (!finished) {
        file.reset();
        std::remove(partPath.c_str());
    }
}

void BackupFileWriter::Write(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const Bytef*>(data);
    while (size > 0) {
        const auto part = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
        stream.next_in = const_cast<Bytef*>(bytes);
        stream.avail_in = part;
        Deflate(Z_NO_FLUSH);
        bytes += part;
        size -= part;
        payloadBytes += part;
    }
}

void BackupFileWriter::Finish() {
    Deflate(Z_FINISH);
    if (std::fflush(file.get()) != 0 || std::fclose(file.release()) != 0) {
        throw FileError("cannot write", partPath);
    }
    if (std::rename(partPath.c_str(), path.c_str()) != 0) {
        throw FileError("cannot rename to", path);
    }
    finished = true;
}

void BackupFileWriter::Deflate(int flush) {
    for (;;) {
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        const int status = deflate(&stream, flush);
        if (status == Z_STREAM_ERROR) {
            throw std::runtime_error("deflate failed");
        }
        const std::size_t produced = out.size() - stream.avail_out;
        if (produced > 0 && std::fwrite(out.data(), 1, produced, file.get()) != produced) {
            throw FileError("cannot write", partPath);
        }
        fileBytes += produced;
        if (flush == Z_FINISH ? status == Z_STREAM_END
                              : stream.avail_in == 0 && stream.avail_out != 0) {
            return;
        }
    }
}
