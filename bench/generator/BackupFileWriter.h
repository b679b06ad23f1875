#pragma once

// Writes an unencrypted, compressed Android backup file: the 24-byte header
// and then the payload through zlib's deflate, at level 9 (as phones write
// it) unless told otherwise.
// The payload streams through; nothing is kept beyond zlib's own window.
// The file appears under its name only once Finish succeeds.

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class BackupFileWriter {
public:
    explicit BackupFileWriter(std::string path, int level = 9);
    ~BackupFileWriter();
    BackupFileWriter(const BackupFileWriter&) = delete;
    BackupFileWriter& operator=(const BackupFileWriter&) = delete;

    void Write(const void* data, std::size_t size);
    // Ends the stream, closes the file and moves it to its name.
    void Finish();

    std::uint64_t PayloadBytes() const { return payloadBytes; }
    std::uint64_t FileBytes() const { return fileBytes; }

private:
    void Deflate(int flush);

    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    std::string path;
    std::string partPath;
    std::unique_ptr<std::FILE, FileCloser> file;
    z_stream stream{};
    std::vector<Bytef> out = std::vector<Bytef>(256 * 1024);
    bool finished = false;
    std::uint64_t payloadBytes = 0;
    std::uint64_t fileBytes = 0;
};
