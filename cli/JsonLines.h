#pragma once

// The JSON of `list --json` and `info --json`: one object per line, keys in a
// fixed order. Text that is not UTF-8 (an entry name of bytes from another
// encoding) has U+FFFD in place of each byte that is not.
//
//   entry:  {"path", "name", "type", "size", "mtime", "modified", "app", "clone"}
//   app:    {"app", "clone", "shared", "files", "bytes"}
//   backup: {"path", "version", "compressed", "encryption", "rounds", "wrapper"}

#include <cstdint>
#include <optional>
#include <string>

#include "engine/archive/ExtractSink.h"

struct BackupFacts {
    std::string path;
    std::string version;  // as the header spells it
    bool compressed = false;
    std::string encryption;  // "none", "AES-256", or what the header names
    std::optional<long> rounds;
    struct Wrapper {
        std::string package;
        std::string name;
    };
    std::optional<Wrapper> wrapper;
    // Once a password unlocked the backup: the text of the master key its
    // checksum matched ("utf8" or "raw").
    std::optional<std::string> keyChecksum;
};

std::string EntryJson(const EntryInfo& entry);
// One line of `list --apps --json`: an app (or its clone), or the shared
// storage when `app` is empty and `shared` is set.
std::string AppJson(const std::string& app, bool clone, bool shared, std::int64_t files,
                    std::int64_t bytes);
std::string BackupJson(const BackupFacts& facts);

// "2024-05-01T12:00:00Z" for seconds since 1970 (UTC).
std::string IsoTime(std::int64_t seconds);
