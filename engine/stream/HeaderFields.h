#pragma once

// The plain fields of a backup header: the optional MIUI wrapper, the magic
// line, version, compression and encryption lines. Every test is a prefix
// test on the raw bytes of its line.

#include <optional>
#include <string>
#include <string_view>

#include "engine/stream/BackupHeader.h"
#include "engine/stream/HeaderLine.h"

struct HeaderFields {
    bool wrapped = false;  // a line beginning "MIUI BACKUP" came first
    // Set when wrapped: the wrapper's lines that name the app.
    std::optional<MiuiWrapper> wrapper;
    bool isBackup = false;  // "ANDROID BACKUP" stood where it belongs
    char version = 0;       // first byte of the version line
    bool compressed = false;
    std::string encryption;  // the encryption line's text

    bool Aes256() const { return Begins(encryption, "AES-256"); }
    bool Unencrypted() const { return Begins(encryption, "none"); }

    static bool Begins(const std::string& line, std::string_view prefix) {
        return std::string_view(line).substr(0, prefix.size()) == prefix;
    }
};

// Reads from the start of a backup through its encryption line; stops right
// after the line where the magic line was expected when it is not there.
HeaderFields ReadHeaderFields(HeaderLineReader& lines);
