#pragma once

// BackupHeader: what the header of a backup says (the MIUI wrapper, the
// version, compression and encryption lines, the PBKDF2 count and where the
// payload begins), and, once the backup is opened, what its password found.
// ReadBackupHeader reads one without unlocking anything.

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

#include "engine/stream/ChecksumForm.h"

// The lines of a MIUI wrapper ("MIUI BACKUP" and a few text lines before
// "ANDROID BACKUP") that name the app, as the header holds them: bytes
// without their line end, at most 126 of them, not checked to be UTF-8.
struct MiuiWrapper {
    std::string package;  // the wrapper's third line, e.g. "com.miui.notes"
    std::string name;     // its fourth line, the app's name
};

struct BackupHeader {
    std::optional<MiuiWrapper> wrapper;  // set when MIUI wrapper lines came first
    char version = 0;                    // the first byte of the version line, '5' for "5"
    bool compressed = false;
    // The encryption line as the header holds it: "none", "AES-256", or
    // whatever else it names; empty when the header ends before it.
    std::string encryption;
    // The PBKDF2 iteration count of an encrypted backup, as its header says.
    std::optional<long> rounds;
    // Bytes of the file the header lines take: the payload begins after them.
    std::int64_t length = 0;

    // Once the backup is opened:
    // Passwords rejected before the one that unlocked the backup.
    int wrongPasswords = 0;
    // The master key was unwrapped: the password check passed.
    bool passwordAccepted = false;
    // Which text of the master key its checksum matched (when accepted).
    ChecksumForm checksumForm = ChecksumForm::Utf8;

    // Whether the encryption line names AES-256, or no encryption; each is a
    // prefix test on the line's bytes, as phones make it.
    bool Encrypted() const { return std::string_view(encryption).starts_with("AES-256"); }
    bool Unencrypted() const { return std::string_view(encryption).starts_with("none"); }
};

// Reads the header at the start of `input` front to back, never seeking,
// without unlocking anything: of an encrypted backup the key lines are read
// for their count. A header that `input` ends inside reads as far as it goes
// (the lines after the end are empty). Throws EngineError:
//   CannotOpen  `input` reports a read error (it is left bad; errno with it)
//   NotABackup  no "ANDROID BACKUP" line where one belongs
BackupHeader ReadBackupHeader(std::istream& input);
