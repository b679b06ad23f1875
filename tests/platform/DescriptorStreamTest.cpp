// DescriptorStream: a file and a pipe read alike, never seeking; read errors
// with the system's reason; an interruption that ends a read waiting on a
// silent pipe.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "FedPipe.h"
#include "TestData.h"
#include "TestFiles.h"
#include "platform/DescriptorStream.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kBuffer = 4096;

// A descriptor reading `path`; on Windows opened from the UTF-16 path.
int OpenToRead(const std::filesystem::path& path) {
#ifdef _WIN32
    return _wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
#else
    return open(path.c_str(), O_RDONLY | O_CLOEXEC);
#endif
}

// Reads the stream in every way the header reader and the file source do:
// lines of a few bytes, single bytes skipped, reads below and above the
// buffer's size.
std::string ReadMixed(std::istream& input) {
    std::string bytes;
    char line[32];
    for (int i = 0; i < 3; ++i) {
        input.get(line, sizeof line, '\n');
        bytes.append(line, static_cast<std::size_t>(input.gcount()));
        input.ignore(1);
        bytes.append(input.gcount() == 1 ? "\n" : "");
    }
    for (const std::size_t size : {std::size_t{10}, kBuffer - 1, kBuffer, 3 * kBuffer + 5}) {
        std::string chunk(size, '\0');
        input.read(chunk.data(), static_cast<std::streamsize>(size));
        bytes.append(chunk.data(), static_cast<std::size_t>(input.gcount()));
    }
    std::string chunk(1 << 20, '\0');
    while (input.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) ||
           input.gcount() > 0) {
        bytes.append(chunk.data(), static_cast<std::size_t>(input.gcount()));
    }
    return bytes;
}

TEST(DescriptorStream, AFileAndAPipeReadTheSameBytes) {
    const std::string bytes = "ANDROID BACKUP\n5\n1\n" + RandomBytes(200000, 9);
    TempFolder dir;
    WriteFile(dir / "file", bytes);

    DescriptorStream file(OpenToRead(dir / "file"), kBuffer);
    EXPECT_EQ(ReadMixed(file), bytes);
    EXPECT_FALSE(file.bad());

    FedPipe pipe(bytes);
    DescriptorStream piped(pipe.TakeReadEnd(), kBuffer);
    EXPECT_EQ(ReadMixed(piped), bytes);
    EXPECT_FALSE(piped.bad());
    EXPECT_TRUE(piped.eof());
    // Nothing seeks: asking where it stands says it cannot tell.
    piped.clear();
    EXPECT_EQ(piped.tellg(), std::streampos(-1));
}

TEST(DescriptorStream, AReadErrorMakesTheStreamBadWithItsReason) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows opens no folder as a file to read";
#endif
    TempFolder dir;
    DescriptorStream folder(OpenToRead(dir.Path()));
    char c = 0;
    folder.read(&c, 1);
    EXPECT_TRUE(folder.bad());
    EXPECT_EQ(folder.Error(), EISDIR);
}

TEST(DescriptorStream, InterruptEndsAReadWaitingOnASilentPipe) {
    FedPipe pipe("ANDROID", FedPipe::After::KeepOpen);
    DescriptorStream input(pipe.TakeReadEnd());
    std::string chunk(1 << 20, '\0');
    Clock::time_point interrupted;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        interrupted = Clock::now();
        input.Interrupt();
    });
    input.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const Clock::time_point ended = Clock::now();
    stopper.join();
    const auto late = ended - interrupted;
    EXPECT_TRUE(input.bad());
    EXPECT_EQ(input.Error(), ECANCELED);
    EXPECT_LT(late, std::chrono::milliseconds(200));
    // And so does every later read, at once.
    input.clear();
    input.read(chunk.data(), 1);
    EXPECT_TRUE(input.bad());
}

}  // namespace
