#include <zlib.h>

#include <climits>
#include <stdexcept>

#include "BackupBuilder.h"

namespace {

constexpr int kZlibWindowBits = 15;
constexpr int kGzipWindowBits = 15 + 16;
constexpr int kMemLevel = 8;

class Deflater {
public:
    explicit Deflater(int windowBits) {
        if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, kMemLevel,
                         Z_DEFAULT_STRATEGY) != Z_OK) {
            throw std::runtime_error("deflateInit2 failed");
        }
    }
    ~Deflater() { deflateEnd(&stream); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    std::string Finish(const std::string& data) {
        if (data.size() > UINT_MAX) {
            throw std::invalid_argument("payload too large to deflate in one call");
        }
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        stream.avail_in = static_cast<uInt>(data.size());
        std::string out;
        char buffer[64 * 1024];
        int status = Z_OK;
        while (status != Z_STREAM_END) {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            status = deflate(&stream, Z_FINISH);
            if (status != Z_OK && status != Z_STREAM_END) {
                throw std::runtime_error("deflate failed");
            }
            out.append(buffer, sizeof buffer - stream.avail_out);
        }
        return out;
    }

private:
    z_stream stream{};
};

}  // namespace

std::string Deflate(const std::string& data, Compression kind) {
    if (kind == Compression::None) {
        return data;
    }
    Deflater deflater(kind == Compression::Gzip ? kGzipWindowBits : kZlibWindowBits);
    return deflater.Finish(data);
}
