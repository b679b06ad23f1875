#pragma once

// Where the engine's diagnostic lines go: standard output unless a front end
// points them elsewhere. Lines are UTF-8 text written as they are formatted.

#include <cstdio>

class Diagnostics {
public:
    Diagnostics() = default;
    explicit Diagnostics(std::FILE* stream) : stream(stream) {}

    void SetStream(std::FILE* target) { stream = target; }
    std::FILE* Stream() const { return stream; }

    // printf-style; a null stream silences the engine.
    void Print(const char* format, ...) const __attribute__((format(printf, 2, 3)));

private:
    std::FILE* stream = stdout;
};
