#pragma once

// EngineError: the one error type across the engine's surface. Everything
// the engine throws to a caller is an EngineError; results that are not
// failures of the whole run (one entry that could not be written) are
// reported as entry outcomes instead.

#include <cstdint>
#include <stdexcept>
#include <string>

enum class EngineErrc {
    CannotOpen,             // the backup file cannot be opened or read
    NotABackup,             // no "ANDROID BACKUP" line where one belongs
    UnsupportedEncryption,  // the encryption line names neither "none" nor "AES-256"
    NeedsPassword,          // encrypted, and nobody to ask for a password
    NoPassword,             // the password provider had no password to give
    WrongPassword,          // every password given was wrong
    KeyBlobUnreadable,      // the master key blob decrypted to nothing
    NoArchive,              // the payload holds no archive the reader recognises
    PayloadDamaged,         // the payload ends damaged or cut short
    OutputFolder,           // the output folder cannot be used
    Internal,               // out of memory, a thread that cannot start, ...
    Stopped,                // the caller asked the open step to stop
};

// What is wrong with a damaged payload (PayloadDamaged), where it is known.
enum class PayloadFault {
    Unknown,
    CompressedEndsEarly,  // the compressed data ends before the compressed stream does
    CompressedInvalid,    // the compressed data cannot be decoded from `Offset()` on
    ChecksumMismatch,     // the compressed stream's checksum does not match what came out
    CipherCut,            // the encrypted data ends inside a cipher block
    CipherPadding,        // the last cipher block does not end in valid padding
};

class EngineError : public std::runtime_error {
public:
    // `detail` is English text for a log (a path, the library's words), never
    // a password or a key.
    EngineError(EngineErrc code, const std::string& detail, int systemError = 0)
        : std::runtime_error(detail), code(code), systemError(systemError) {}
    // A damaged payload (PayloadDamaged), with what is wrong and the byte of
    // the backup file where it was found (-1 when not known).
    EngineError(PayloadFault fault, std::int64_t offset, const std::string& detail)
        : std::runtime_error(detail),
          code(EngineErrc::PayloadDamaged),
          systemError(0),
          fault(fault),
          offset(offset) {}

    EngineErrc Code() const { return code; }
    // errno behind the failure, 0 when there is none.
    int SystemError() const { return systemError; }
    PayloadFault Fault() const { return fault; }
    // The byte of the backup file a payload fault was found at; -1 when not known.
    std::int64_t Offset() const { return offset; }

private:
    EngineErrc code;
    int systemError;
    PayloadFault fault = PayloadFault::Unknown;
    std::int64_t offset = -1;
};
