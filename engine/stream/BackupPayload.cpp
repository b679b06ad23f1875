#include "engine/stream/BackupPayload.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>

#include "engine/EngineError.h"
#include "engine/stream/DecodeAheadStream.h"
#include "engine/stream/DecryptStream.h"
#include "engine/stream/FileSource.h"
#include "engine/stream/HeaderFields.h"
#include "engine/stream/InflateStream.h"

namespace {

// Where the payload starts. Stepping over a header line's end can move past
// the end of a file whose last header line has none: the payload then starts
// (empty) at the end, never beyond it.
std::int64_t PayloadStart(std::istream& input) {
    input.clear();
    const std::streampos start = input.tellg();
    input.seekg(0, std::ios_base::end);
    const std::streampos end = input.tellg();
    if (start < 0 || end < 0) {
        input.clear();
        return 0;
    }
    const std::streampos at = start < end ? start : end;
    input.seekg(at);
    return static_cast<std::int64_t>(at);
}

void CheckReadable(const std::istream& input) {
    if (input.bad()) {
        const int error = errno;
        throw EngineError(EngineErrc::CannotOpen,
                          std::string("cannot read the backup: ") +
                              (error != 0 ? std::strerror(error) : "read error"),
                          error);
    }
}

// Unwraps the master key from the key lines at `input`; fills `header` with
// what it learns, throws when the key stays locked.
void UnlockKey(std::istream& input, const PasswordProvider& provider, BackupHeader& header,
               MasterKey& key) {
    // Refused before the key lines: nothing more of the input is read when
    // there is nobody to ask.
    if (!provider) {
        throw EngineError(EngineErrc::NeedsPassword,
                          "the backup is encrypted and there is nobody to ask for a password");
    }
    const KeyLines lines = ReadKeyLines(input);
    CheckReadable(input);
    header.rounds = std::atol(lines.rounds.c_str());
    const UnwrapOutcome outcome = UnwrapMasterKey(lines, provider, key);
    header.wrongPasswords = outcome.wrongPasswords;
    switch (outcome.result) {
        case UnwrapResult::Unwrapped:
            header.passwordAccepted = true;
            return;
        case UnwrapResult::NoPassword:
            if (outcome.wrongPasswords > 0) {
                throw EngineError(
                    EngineErrc::WrongPassword,
                    "the password is wrong (" + std::to_string(outcome.wrongPasswords) + " tried)");
            }
            throw EngineError(EngineErrc::NoPassword, "no password was given");
        case UnwrapResult::BlobUnreadable:
            throw EngineError(EngineErrc::KeyBlobUnreadable,
                              "the master key blob in the header does not decrypt");
    }
}

}  // namespace

BackupPayload::BackupPayload() = default;

BackupPayload::~BackupPayload() {
    // The decode-ahead thread first: it reads the layers below.
    ahead.reset();
    inflate.reset();
    decrypt.reset();
    source.reset();
}

std::unique_ptr<BackupPayload> BackupPayload::Open(std::unique_ptr<std::istream> input,
                                                   const PasswordProvider& provider,
                                                   const PayloadOptions& options) {
    if (!input) {
        throw EngineError(EngineErrc::CannotOpen, "cannot read the backup: no stream");
    }
    std::unique_ptr<BackupPayload> payload(new BackupPayload);
    BackupHeader& header = payload->header;

    errno = 0;
    const HeaderFields fields = ReadHeaderFields(*input);
    CheckReadable(*input);
    if (!fields.isBackup) {
        throw EngineError(EngineErrc::NotABackup, "no ANDROID BACKUP line where one belongs");
    }
    header.wrapped = fields.wrapped;
    header.version = fields.version;
    header.compressed = fields.compressed;
    MasterKey key;
    if (fields.Aes256()) {
        header.encrypted = true;
        UnlockKey(*input, provider, header, key);
    } else if (!fields.Unencrypted()) {
        throw EngineError(EngineErrc::UnsupportedEncryption,
                          "the encryption is neither none nor AES-256");
    }

    const std::int64_t payloadStart = PayloadStart(*input);
    payload->source =
        std::make_unique<FileSource>(std::move(input), options.chunkSize, payloadStart);
    payload->top = payload->source.get();
    if (header.encrypted) {
        payload->decrypt = std::make_unique<DecryptStream>(*payload->top, key);
        payload->top = payload->decrypt.get();
    }
    if (header.compressed) {
        payload->inflate = std::make_unique<InflateStream>(*payload->top, options.maxBlock);
        payload->top = payload->inflate.get();
    }
    if (options.decodeAhead) {
        payload->ahead =
            std::make_unique<DecodeAheadStream>(*payload->top, options.decodeAheadLimits);
        payload->top = payload->ahead.get();
    }
    return payload;
}

std::unique_ptr<BackupPayload> BackupPayload::OpenFile(const std::string& path,
                                                       const PasswordProvider& provider,
                                                       const PayloadOptions& options) {
    errno = 0;
    auto input = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!input->is_open()) {
        const int error = errno;
        throw EngineError(
            EngineErrc::CannotOpen,
            "cannot open " + path + ": " + (error != 0 ? std::strerror(error) : "unknown error"),
            error);
    }
    return Open(std::move(input), provider, options);
}
