// Interim: the payload over the single-class stream, until the layers land.
#include "engine/stream/BackupPayload.h"

#include <archive.h>

#include <cerrno>

#include "engine/stream/BackupStream.h"

namespace {

class Interim : public BackupPayload, public BlockStream {
public:
    Interim() : stream(silent) {}
    const BackupHeader& Header() const override { return header; }
    BlockStream& Blocks() override { return *this; }
    Block ReadBlock() override {
        const void* out = nullptr;
        const std::int64_t result = stream.ReadBlock(&out);
        if (result < 0) {
            throw EngineError(EngineErrc::PayloadDamaged, "the compressed data ends early");
        }
        return Block{std::string_view(static_cast<const char*>(out), result > 0 ? result : 0),
                     position};
    }
    Diagnostics silent{nullptr};
    BackupStream stream;
    BackupHeader header;
    std::int64_t position = 0;
};

}  // namespace

std::unique_ptr<BackupPayload> BackupPayload::Open(std::unique_ptr<std::istream>,
                                                   const PasswordProvider&, const PayloadOptions&) {
    throw EngineError(EngineErrc::Internal, "not yet");
}

std::unique_ptr<BackupPayload> BackupPayload::OpenFile(const std::string& path,
                                                       const PasswordProvider& provider,
                                                       const PayloadOptions&) {
    auto payload = std::make_unique<Interim>();
    Interim& p = *payload;
    p.stream.passwordProvider = provider;
    p.stream.input.open(path, std::ios::binary);
    if (!p.stream.input.is_open()) {
        throw EngineError(EngineErrc::CannotOpen, path, errno);
    }
    p.stream.progressCallback = [&p](std::int64_t at) { p.position = at; };
    if (p.stream.ReadHeader() != ARCHIVE_OK) {
        using E = BackupStream::HeaderError;
        switch (p.stream.headerError) {
            case E::NotABackup:
                throw EngineError(EngineErrc::NotABackup, path);
            case E::UnsupportedEncryption:
                throw EngineError(EngineErrc::UnsupportedEncryption, path);
            case E::NoPasswordProvider:
                throw EngineError(EngineErrc::NeedsPassword, path);
            case E::NoPassword:
                throw EngineError(EngineErrc::NoPassword, path);
            case E::WrongPassword:
                throw EngineError(EngineErrc::WrongPassword, path);
            default:
                throw EngineError(EngineErrc::KeyBlobUnreadable, path);
        }
    }
    p.header.version = p.stream.version;
    p.header.compressed = p.stream.compressed;
    p.header.encrypted = p.stream.encrypted;
    return payload;
}
