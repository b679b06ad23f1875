#pragma once

// BackupPayload: an opened backup, its header read and its key unwrapped,
// with the payload as a stack of block layers: source -> decrypt (AES-256)
// -> inflate (compressed) -> decode ahead (on a thread of its own).
//
// Opening prints nothing; everything it found is in Header() or in the
// EngineError it throws.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>

#include "engine/stream/BackupHeader.h"
#include "engine/stream/BlockStream.h"
#include "engine/stream/DecodeAheadStream.h"
#include "engine/stream/DerivationWatch.h"
#include "engine/stream/KeyUnwrap.h"

class DecryptStream;
class DescriptorStream;
class FileSource;
class InflateStream;

struct PayloadOptions {
    std::uint32_t chunkSize = 0x100000;  // bytes read from the file at once
    std::size_t maxBlock = 0x100000;     // largest inflated block handed out
    bool decodeAhead = true;             // decode on a second thread
    DecodeAheadStream::Limits decodeAheadLimits;
};

class BackupPayload {
public:
    // Reads the header from the start of `input` (MIUI wrapper, magic line,
    // version, compression, encryption, key lines), front to back and never
    // seeking, so that `input` may be a pipe; unwraps the master key of an
    // encrypted backup with passwords from `provider`, and sets up the layers
    // over the rest of `input`. The decode-ahead thread starts reading at
    // once. When `input` is a DescriptorStream, Interrupt can end a read that
    // waits on it, and so can a stop requested of `watch` while the header is
    // read. The key's derivations are told to `watch`'s sink. Throws
    // EngineError:
    //   CannotOpen             `input` reports a read error
    //   NotABackup             no "ANDROID BACKUP" line where one belongs
    //   UnsupportedEncryption  the encryption is neither "none" nor "AES-256"
    //   NeedsPassword          encrypted, and `provider` is empty
    //   NoPassword             the provider's first answer was empty
    //   WrongPassword          wrong passwords, then an empty answer
    //   KeyBlobUnreadable      the master key blob decrypts to nothing
    //   Internal               the decoders or their thread cannot be set up
    //   Stopped                `watch.stop` was requested before the open
    //                          ended; nothing derived is left in memory
    static std::unique_ptr<BackupPayload> Open(std::unique_ptr<std::istream> input,
                                               const PasswordProvider& provider,
                                               const PayloadOptions& options = {},
                                               const DerivationWatch& watch = {});
    // The same over the file at `path` (a FIFO or /dev/stdin as well), read
    // through a DescriptorStream; CannotOpen, with errno, when it cannot be
    // opened.
    static std::unique_ptr<BackupPayload> OpenFile(const std::string& path,
                                                   const PasswordProvider& provider,
                                                   const PayloadOptions& options = {},
                                                   const DerivationWatch& watch = {});

    ~BackupPayload();
    BackupPayload(const BackupPayload&) = delete;
    BackupPayload& operator=(const BackupPayload&) = delete;

    const BackupHeader& Header() const { return header; }

    // The plain archive stream. Its blocks' sourcePosition is how far into
    // the file (header included) reading had come when they were made.
    BlockStream& Blocks() { return *top; }

    // Bytes of the backup file read so far, header included, counted as they
    // arrive (ahead of what the layers above have decoded); from any thread.
    // 0 unless the input is a DescriptorStream.
    std::int64_t BytesRead() const;

    // Bytes after the end of the compressed stream, once the payload has been
    // read to its end; 0 for a backup that is not compressed. TrailingStream:
    // whether they begin a second compressed stream.
    std::int64_t TrailingBytes() const;
    bool TrailingStream() const;
    // Whether nothing followed the header, once the payload has been read to
    // its end.
    bool Empty() const;

    // Ends a read of the backup that waits for data (a pipe that says
    // nothing), and every later read, as a read error (CannotOpen, with
    // ECANCELED); a no-op unless the input is a DescriptorStream. Safe from
    // any thread, for a stop request.
    void Interrupt();

private:
    BackupPayload();

    BackupHeader header;
    DescriptorStream* interruptible = nullptr;  // the input, owned by `source`
    // In the order they stack; destroyed the other way round, the decode
    // ahead thread first.
    std::unique_ptr<FileSource> source;
    std::unique_ptr<DecryptStream> decrypt;
    std::unique_ptr<InflateStream> inflate;
    std::unique_ptr<DecodeAheadStream> ahead;
    BlockStream* top = nullptr;
};
