#include "engine/stream/BackupPayload.h"

#include <cerrno>
#include <cstring>
#include <stop_token>
#include <string>
#include <utility>

#include "engine/EngineError.h"
#include "engine/stream/DecodeAheadStream.h"
#include "engine/stream/DecryptStream.h"
#include "engine/stream/FileSource.h"
#include "engine/stream/HeaderReader.h"
#include "engine/stream/InflateStream.h"
#include "platform/DescriptorStream.h"

namespace {

// Unwraps the master key from the key lines; fills `header` with what it
// learns, throws when the key stays locked.
void UnlockKey(const KeyLines& keyLines, const PasswordProvider& provider, BackupHeader& header,
               MasterKey& key, const DerivationWatch& watch) {
    const UnwrapOutcome outcome = UnwrapMasterKey(keyLines, provider, key, watch);
    header.wrongPasswords = outcome.wrongPasswords;
    switch (outcome.result) {
        case UnwrapResult::Unwrapped:
            header.passwordAccepted = true;
            header.checksumForm = outcome.checksumForm;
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
        case UnwrapResult::Stopped:
            throw EngineError(EngineErrc::Stopped, "stopped while the key was unwrapped");
    }
}

}  // namespace

BackupPayload::BackupPayload() = default;

BackupPayload::~BackupPayload() {
    // The decode-ahead thread first: it reads the layers below, and may be
    // waiting on a pipe that says nothing more.
    Interrupt();
    ahead.reset();
    inflate.reset();
    decrypt.reset();
    source.reset();
}

std::unique_ptr<BackupPayload> BackupPayload::Open(std::unique_ptr<std::istream> input,
                                                   const PasswordProvider& provider,
                                                   const PayloadOptions& options,
                                                   const DerivationWatch& watch) {
    if (!input) {
        throw EngineError(EngineErrc::CannotOpen, "cannot read the backup: no stream");
    }
    std::unique_ptr<BackupPayload> payload(new BackupPayload);
    BackupHeader& header = payload->header;

    // A stop while the header is read ends a read that waits on a silent
    // pipe; the failed read is told as the stop it is.
    auto* const descriptors = dynamic_cast<DescriptorStream*>(input.get());
    const std::stop_callback interrupt(watch.stop, [descriptors] {
        if (descriptors != nullptr) {
            descriptors->Interrupt();
        }
    });

    HeaderReader reader(*input, watch.stop);
    reader.ReadFields(header);
    MasterKey key;
    if (header.Encrypted()) {
        // Refused before the key lines: nothing more of the input is read
        // when there is nobody to ask.
        if (!provider) {
            throw EngineError(EngineErrc::NeedsPassword,
                              "the backup is encrypted and there is nobody to ask for a password");
        }
        UnlockKey(reader.ReadKeyLines(header), provider, header, key, watch);
    } else if (!header.Unencrypted()) {
        throw EngineError(EngineErrc::UnsupportedEncryption,
                          "the encryption is neither none nor AES-256");
    }

    // A stop that came after the last look ends the open all the same: the
    // input may have been interrupted by it.
    if (watch.stop.stop_requested()) {
        throw EngineError(EngineErrc::Stopped, "stopped while the backup was opened");
    }

    // The payload starts where the header lines end, counted rather than
    // asked of the stream, which may not seek. A header whose last line has
    // no line end leaves the stream failed at its end: the payload is empty.
    const std::int64_t payloadStart = header.length;
    input->clear();
    payload->interruptible = descriptors;
    payload->source =
        std::make_unique<FileSource>(std::move(input), options.chunkSize, payloadStart);
    payload->top = payload->source.get();
    if (header.Encrypted()) {
        payload->decrypt = std::make_unique<DecryptStream>(*payload->top, key);
        payload->top = payload->decrypt.get();
    }
    if (header.compressed) {
        payload->inflate =
            std::make_unique<InflateStream>(*payload->top, options.maxBlock, payloadStart);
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
                                                       const PayloadOptions& options,
                                                       const DerivationWatch& watch) {
    const int descriptor = OpenToRead(path);
    if (descriptor < 0) {
        const int error = errno;
        throw EngineError(EngineErrc::CannotOpen,
                          "cannot open " + path + ": " + std::strerror(error), error);
    }
    return Open(std::make_unique<DescriptorStream>(descriptor), provider, options, watch);
}

std::int64_t BackupPayload::BytesRead() const {
    return interruptible != nullptr ? interruptible->BytesRead() : 0;
}

std::int64_t BackupPayload::TrailingBytes() const {
    return inflate ? inflate->TrailingBytes() : 0;
}

bool BackupPayload::TrailingStream() const {
    return inflate && inflate->TrailingStream();
}

bool BackupPayload::Empty() const {
    return source->EndedEmpty();
}

void BackupPayload::Interrupt() {
    if (interruptible != nullptr) {
        interruptible->Interrupt();
    }
}
