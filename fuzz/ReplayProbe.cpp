// A stand-in fuzz target for testing ReplayMain.cpp (replay_test.sh): it
// appends one line per input to the file named by REPLAY_PROBE_LOG (the
// input's bytes, or "(empty)", and whether the pointer was null), aborts on
// an input that starts with "abort", as a target's failed check does, and
// waits for a signal on one that starts with "hang", as a blocked open does.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const char* logName = std::getenv("REPLAY_PROBE_LOG")) {
        if (std::FILE* log = std::fopen(logName, "a")) {
            std::fprintf(log, "%s%s\n", size == 0 ? "(empty)" : text.c_str(),
                         data == nullptr ? " null" : "");
            std::fclose(log);
        }
    }
    if (text.rfind("abort", 0) == 0) {
        std::abort();
    }
    if (text.rfind("hang", 0) == 0) {
        ::pause();
    }
    return 0;
}
