// A backup read from a pipe opens and reads as it does from its file: the
// same header, the same bytes, the same positions (header bytes included),
// without a single seek; and a read that waits on a silent pipe ends when
// the payload is interrupted or goes away.

#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "BackupBuilder.h"
#include "FakeBlocks.h"
#include "FedPipe.h"
#include "RowName.h"
#include "TarBuilder.h"
#include "TestData.h"
#include "TestFiles.h"
#include "engine/stream/BackupPayload.h"
#include "platform/DescriptorStream.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Opened {
    BackupHeader header;
    Drained drained;
};

PayloadOptions SmallChunks() {
    PayloadOptions options;
    options.chunkSize = 64 * 1024;
    return options;
}

PasswordProvider Password(const std::string& password) {
    return [password] { return password; };
}

Opened OpenAndDrain(std::unique_ptr<BackupPayload> payload) {
    Opened opened{payload->Header(), {}};
    opened.drained = Drain(payload->Blocks());
    return opened;
}

struct PipeCase {
    const char* name;
    BackupLayout layout;
    std::string payload;
    std::optional<std::string> wholeBackup;  // bytes as they are, instead of a built backup
};

void PrintTo(const PipeCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<PipeCase> PipeCases() {
    const std::string tar =
        BuildTar(TarFormat::Pax,
                 {TarEntry::File("a.txt", "a"), TarEntry::File("r.bin", RandomBytes(300000))});
    BackupLayout plain;
    plain.compression = Compression::None;
    BackupLayout miui;
    miui.wrapperLines = {"MIUI BACKUP", "2", "com.example.notes", "Notes", "0"};
    miui.crlf = true;
    BackupLayout encrypted;
    encrypted.encryption = Encryption{};
    encrypted.encryption->rounds = 10;
    encrypted.compression = Compression::Gzip;
    return {
        {"Plain", plain, tar, {}},
        {"ZlibMiuiCrLf", miui, tar, {}},
        {"EncryptedGzip", encrypted, tar, {}},
        // The last header line without its line end: the payload is empty
        // and starts at the end.
        {"LastLineWithoutLineEnd", plain, "", "ANDROID BACKUP\n5\n0\nnone"},
    };
}

class PipeSource : public ::testing::TestWithParam<PipeCase> {};

TEST_P(PipeSource, OpensAndReadsAsTheFileDoes) {
    const PipeCase& c = GetParam();
    const std::string bytes = c.wholeBackup ? *c.wholeBackup : BuildBackup(c.layout, c.payload);
    TempFolder dir;
    WriteFile(dir / "backup.ab", bytes);
    const PasswordProvider provider = Password("secret");

    const Opened fromFile = OpenAndDrain(
        BackupPayload::OpenFile((dir / "backup.ab").string(), provider, SmallChunks()));
    FedPipe pipe(bytes);
    const Opened fromPipe = OpenAndDrain(BackupPayload::Open(
        std::make_unique<DescriptorStream>(pipe.TakeReadEnd()), provider, SmallChunks()));

    ASSERT_FALSE(fromFile.drained.error) << fromFile.drained.errorText;
    ASSERT_FALSE(fromPipe.drained.error) << fromPipe.drained.errorText;
    EXPECT_EQ(fromFile.drained.bytes, c.payload);
    EXPECT_EQ(fromPipe.drained.bytes, c.payload);
    EXPECT_EQ(fromPipe.drained.positions, fromFile.drained.positions);
    // The last position is the whole backup, header included.
    EXPECT_EQ(fromPipe.drained.positions.back(), static_cast<std::int64_t>(bytes.size()));

    EXPECT_EQ(fromPipe.header.version, fromFile.header.version);
    EXPECT_EQ(fromPipe.header.compressed, fromFile.header.compressed);
    EXPECT_EQ(fromPipe.header.Encrypted(), fromFile.header.Encrypted());
    EXPECT_EQ(fromPipe.header.rounds, fromFile.header.rounds);
    EXPECT_EQ(fromPipe.header.wrapper.has_value(), !c.layout.wrapperLines.empty());
    if (!c.layout.wrapperLines.empty()) {
        ASSERT_TRUE(fromPipe.header.wrapper);
        EXPECT_EQ(fromPipe.header.wrapper->package, "com.example.notes");
        EXPECT_EQ(fromPipe.header.wrapper->name, "Notes");
    }
}

INSTANTIATE_TEST_SUITE_P(Backups, PipeSource, ::testing::ValuesIn(PipeCases()), RowName());

// Only the header has come, and the pipe stays open and silent.
std::string HeaderOnly() {
    BackupLayout layout;
    layout.compression = Compression::None;
    return BuildHeader(layout);
}

TEST(PipeSource, InterruptEndsAReadWaitingOnASilentPipe) {
    FedPipe pipe(HeaderOnly(), FedPipe::After::KeepOpen);
    PayloadOptions serial;
    serial.decodeAhead = false;
    const auto payload =
        BackupPayload::Open(std::make_unique<DescriptorStream>(pipe.TakeReadEnd()), {}, serial);
    Clock::time_point interrupted;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        interrupted = Clock::now();
        payload->Interrupt();
    });
    const Drained drained = Drain(payload->Blocks());
    const Clock::time_point ended = Clock::now();
    stopper.join();
    ASSERT_TRUE(drained.error);
    EXPECT_EQ(*drained.error, EngineErrc::CannotOpen) << drained.errorText;
    EXPECT_LT(ended - interrupted, std::chrono::milliseconds(200));
}

TEST(PipeSource, APayloadGoesAwayWhileItsDecoderWaitsOnASilentPipe) {
    FedPipe pipe(HeaderOnly(), FedPipe::After::KeepOpen);
    auto payload = BackupPayload::Open(std::make_unique<DescriptorStream>(pipe.TakeReadEnd()), {});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the decoder is waiting
    const Clock::time_point start = Clock::now();
    payload.reset();
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(200));
}

}  // namespace
