// Memory stays bounded whatever the compression ratio: a backup whose
// payload is a few hundred KiB of deflated zeros (each 1 MiB of it inflates
// to about 1 GiB) is unpacked in a child process, whose peak resident memory
// is measured.

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <zlib.h>

#include <cstdio>
#include <fstream>

#include "ExtractorFixture.h"

namespace {

constexpr std::int64_t kZeros = 512ll << 20;
constexpr long kBoundKiB = 96 * 1024;

// The backup, streamed to disk: a tar of `kZeros` zero bytes and a small file.
[[maybe_unused]] void WriteZerosBackup(const std::filesystem::path& path) {
    std::ofstream file(path, std::ios::binary);
    file << BuildHeader(BackupLayout());
    z_stream zs{};
    ASSERT_EQ(deflateInit(&zs, 6), Z_OK);
    std::string packed(1 << 20, '\0');
    const auto feed = [&](const std::string& bytes, int flush) {
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        zs.avail_in = static_cast<uInt>(bytes.size());
        do {
            zs.next_out = reinterpret_cast<Bytef*>(packed.data());
            zs.avail_out = static_cast<uInt>(packed.size());
            deflate(&zs, flush);
            file.write(packed.data(), static_cast<std::streamsize>(packed.size() - zs.avail_out));
        } while (zs.avail_out == 0 || (flush == Z_FINISH && zs.avail_in > 0));
    };
    feed(RawTarHeader("zeros.img", kZeros), Z_NO_FLUSH);
    const std::string zeros(1 << 20, '\0');
    for (std::int64_t done = 0; done < kZeros; done += static_cast<std::int64_t>(zeros.size())) {
        feed(zeros, Z_NO_FLUSH);
    }
    feed(RawTarHeader("after.txt", 5) + RawTarData("after") + RawTarEnd(), Z_FINISH);
    deflateEnd(&zs);
}

TEST_F(ExtractorFixture, PeakMemoryIsBoundedOnAHighlyCompressibleBackup) {
#ifdef _WIN32
    GTEST_SKIP() << "measured in a forked child; Windows has no fork";
#else
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own memory would be measured";
#endif
    const auto path = dir / "zeros.ab";
    WriteZerosBackup(path);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        long result[3] = {-1, -1, -1};
        struct rusage before {};
        getrusage(RUSAGE_SELF, &before);
        try {
            ABExtractor extractor = ABExtractor::Open(path.string(), PasswordProvider());
            ExtractSink silent;
            const ExtractTotals run = extractor.Extract(OutFolder(), ExtractOptions(), silent);
            result[0] = static_cast<long>(run.written);
        } catch (...) {
        }
        struct rusage after {};
        getrusage(RUSAGE_SELF, &after);
        result[1] = before.ru_maxrss;
        result[2] = after.ru_maxrss;
        (void)!write(fds[1], result, sizeof result);
        _exit(0);
    }
    close(fds[1]);
    long result[3] = {};
    EXPECT_EQ(read(fds[0], result, sizeof result), static_cast<ssize_t>(sizeof result));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(result[0], 2);
    // What the extraction added on top of what the process held at its start.
    EXPECT_LT(result[2] - result[1], kBoundKiB)
        << "peak " << result[2] / 1024 << " MiB, at the start " << result[1] / 1024 << " MiB";
    EXPECT_EQ(std::filesystem::file_size(out / "zeros.img"), static_cast<std::uintmax_t>(kZeros));
    EXPECT_EQ(ReadFile(out / "after.txt"), "after");
#endif
}

}  // namespace
