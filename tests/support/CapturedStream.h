#pragma once

// A FILE* whose output is collected in memory, for checking the exact text of
// diagnostics.

#include <cstdio>
#include <cstdlib>
#include <string>

class CapturedStream {
public:
    CapturedStream() : file(open_memstream(&data, &size)) {}
    ~CapturedStream() {
        if (file != nullptr) {
            std::fclose(file);
        }
        std::free(data);
    }
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;

    std::FILE* File() const { return file; }
    std::string Text() {
        std::fflush(file);
        return std::string(data, size);
    }

private:
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* file;
};
