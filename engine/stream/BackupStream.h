#pragma once

// BackupStream: the backup side of an extraction. It parses the backup
// header (optional MIUI wrapper, magic, version, compression, encryption),
// unwraps the master key of an encrypted backup, and then turns the payload
// into the plain archive stream block by block: read, decrypt, inflate.
//
// ReadHeader and ReadBlock speak the archive library's language so that they
// can be bound directly as its open and read callbacks.

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "engine/Diagnostics.h"
#include "engine/stream/ByteBuffer.h"
#include "engine/stream/CipherContext.h"
#include "engine/stream/DecodeAhead.h"
#include "engine/stream/DecodedBlock.h"
#include "engine/stream/KeyUnwrap.h"
#include "engine/stream/ZlibStream.h"

class BackupStream {
public:
    // Why ReadHeader refused the stream.
    enum class HeaderError {
        None,
        NotABackup,             // no "ANDROID BACKUP" line where one belongs
        UnsupportedEncryption,  // neither "none" nor "AES-256"
        NoPasswordProvider,     // encrypted, and nobody to ask for a password
        NoPassword,             // the provider had no password to give
        WrongPassword,          // every password given was wrong
        KeyBlobUnreadable,      // the master key blob decrypted to nothing
    };

    explicit BackupStream(const Diagnostics& report);
    ~BackupStream();
    BackupStream(const BackupStream&) = delete;
    BackupStream& operator=(const BackupStream&) = delete;

    // Parses the header from the start of `input` and sets up the decoders.
    // 0 (ARCHIVE_OK) when accepted, -30 (ARCHIVE_FATAL) otherwise, with the
    // reason in `headerError`. Leaves `input` at the first payload byte.
    int ReadHeader();

    // Stores the address of the next decoded block in `*out` and returns its
    // length; 0 at the end of the data, -30 (ARCHIVE_FATAL) when the payload
    // ends damaged or cut short. The block lives in `buffer` until the next call.
    // With `decodeAhead`, the blocks are decoded on a second thread a few
    // blocks ahead; the sequence, the progress calls and the diagnostics are
    // the same, and all of them happen on the calling thread.
    std::int64_t ReadBlock(const void** out);

    PasswordProvider passwordProvider;
    // Told how far into the file reading has come after every chunk read.
    std::function<void(std::int64_t position)> progressCallback;
    std::ifstream input;
    ByteBuffer buffer;
    std::uint32_t chunkSize = 0x100000;
    bool decodeAhead = true;
    DecodeAhead::Limits decodeAheadLimits;
    char version = 0;
    bool compressed = false;
    ZlibStream zstream;
    bool encrypted = false;
    CipherContextPtr cipher;
    HeaderError headerError = HeaderError::None;

private:
    bool UnwrapKey();
    // The serial decoder: reads chunks until one decodes to something or the
    // data ends. Touches only the decoding state below, never `buffer`,
    // the report or the callbacks, so that it can run on another thread.
    void DecodeBlock(DecodedBlock& block);
    void Decrypt(bool lastChunk);
    // What a block ends with once the payload is used up: 0 at a proper end,
    // ARCHIVE_FATAL with the reason in `damage` when a decoder was left
    // mid-stream.
    std::int64_t EndOfData(std::string& damage) const;
    // Hands `current` out: progress, diagnostics, then its bytes into `buffer`.
    std::int64_t Deliver(const void** out);

    const Diagnostics& report;
    bool damageReported = false;  // the payload error has been printed
    DecodedBlock current;         // the block being handed out, then the spent one

    // Decoding state, owned by the decoder thread while one runs.
    ByteBuffer chunk;      // the chunk read from `input`
    ByteBuffer decrypted;  // the chunk decrypted
    bool cipherFinished = false;
    bool cipherFailed = false;  // the final cipher step found no valid last block
    std::int64_t payloadStart = 0;
    std::int64_t consumed = 0;  // payload bytes taken from `input`

    // The decoder thread; after its terminal block the decoder runs serially.
    std::unique_ptr<DecodeAhead> ahead;
    bool aheadEnded = false;
};
