// A main for a fuzz target without libFuzzer: runs LLVMFuzzerTestOneInput
// once on each given input, so that a target's seeds and saved findings
// replay under any compiler (and any sanitizer) as an ordinary test.
//
//   <target>_replay [--timeout SECONDS] PATH...
//
// A PATH that is a folder stands for every regular file under it, in name
// order; any other PATH is one input. Each input is read into a buffer of
// exactly its size, so that a read past its end is caught by AddressSanitizer.
// The file changing size while it is read counts as a read error.
// The name of each input is printed before it runs, so that a crash (which
// ends the process, as it ends a fuzzer's) shows which input caused it.
// With --timeout, an input that runs longer than SECONDS ends the replay as
// libFuzzer's -timeout ends a run: a hang fails at once instead of holding up
// the test suite.
//
// Exit status: 0 when every input ran, 1 when a PATH cannot be read or gives
// no input at all (an empty seed folder must not pass as a clean replay),
// 70 when an input timed out, 64 for a usage error.

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// The inputs PATH stands for, or nothing when it cannot be listed.
std::optional<std::vector<fs::path>> InputsOf(const fs::path& path) {
    std::error_code error;
    if (!fs::is_directory(path, error)) {
        if (error || !fs::exists(path, error)) {
            return std::nullopt;
        }
        return std::vector<fs::path>{path};
    }
    std::vector<fs::path> inputs;
    fs::recursive_directory_iterator it(path, error), end;
    for (; !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error)) {
            inputs.push_back(it->path());
        }
    }
    if (error) {
        return std::nullopt;
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

// One input, in a buffer of its own of exactly its size (never a null
// pointer, even when empty, as libFuzzer gives it).
struct Input {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
};

std::optional<Input> ReadInput(const fs::path& path) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) {
        return std::nullopt;
    }
    Input input{std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(size)),
                static_cast<std::size_t>(size)};
    std::ifstream file(path, std::ios::binary);
    file.read(reinterpret_cast<char*>(input.bytes.get()), static_cast<std::streamsize>(size));
    if (!file || file.peek() != std::ifstream::traits_type::eof()) {
        return std::nullopt;
    }
    return input;
}

constexpr int kTimedOut = 70;

extern "C" void TimedOut(int) {
    static const char message[] = "the input timed out\n";
    (void)!::write(STDERR_FILENO, message, sizeof message - 1);
    ::_exit(kTimedOut);
}

// The value of "--timeout SECONDS": whole seconds from 1 on.
std::optional<unsigned> SecondsOf(const char* text) {
    char* end = nullptr;
    const unsigned long seconds = std::strtoul(text, &end, 10);
    if (*text < '1' || *text > '9' || *end != '\0' || seconds > 86400) {
        return std::nullopt;
    }
    return static_cast<unsigned>(seconds);
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    unsigned timeout = 0;
    if (argc > 1 && std::strcmp(argv[1], "--timeout") == 0) {
        const std::optional<unsigned> seconds = argc > 2 ? SecondsOf(argv[2]) : std::nullopt;
        if (!seconds) {
            std::fprintf(stderr, "%s: --timeout takes whole seconds\n", argv[0]);
            return 64;
        }
        timeout = *seconds;
        first = 3;
        struct sigaction action {};
        action.sa_handler = TimedOut;
        sigemptyset(&action.sa_mask);
        sigaction(SIGALRM, &action, nullptr);
    }
    if (argc <= first) {
        std::fprintf(stderr, "usage: %s [--timeout SECONDS] PATH...\n", argv[0]);
        return 64;
    }
    std::size_t ran = 0;
    for (int i = first; i < argc; ++i) {
        const std::optional<std::vector<fs::path>> inputs = InputsOf(argv[i]);
        if (!inputs) {
            std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[i]);
            return 1;
        }
        if (inputs->empty()) {
            std::fprintf(stderr, "%s: no inputs in %s\n", argv[0], argv[i]);
            return 1;
        }
        for (const fs::path& input : *inputs) {
            const std::optional<Input> bytes = ReadInput(input);
            if (!bytes) {
                std::fprintf(stderr, "%s: cannot read %s\n", argv[0], input.c_str());
                return 1;
            }
            std::printf("%s (%zu bytes)\n", input.c_str(), bytes->size);
            std::fflush(stdout);
            ::alarm(timeout);
            LLVMFuzzerTestOneInput(bytes->bytes.get(), bytes->size);
            ::alarm(0);
            ++ran;
        }
    }
    std::printf("%zu inputs replayed\n", ran);
    return 0;
}
