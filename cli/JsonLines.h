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
#include "engine/stream/BackupHeader.h"

std::string EntryJson(const EntryInfo& entry);
// One line of `list --apps --json`: an app (or its clone), or the shared
// storage when `app` is empty and `shared` is set.
std::string AppJson(const std::string& app, bool clone, bool shared, std::int64_t files,
                    std::int64_t bytes);
// One line of `info --json`: the header of the backup at `path`, and, once a
// password unlocked it, the text of the master key its checksum matched
// ("key_checksum": "utf8" or "raw").
std::string BackupJson(const std::string& path, const BackupHeader& header);

// A header line as text for the terminal: up to its carriage return, with
// anything unprintable shown as "?".
std::string PrintableLine(const std::string& line);
// The encryption a header names: "AES-256", "none", or its line as text.
std::string EncryptionName(const BackupHeader& header);
// The text of the master key the checksum matched: "utf8" or "raw"; empty
// until a password unlocked the backup.
std::string KeyChecksumName(const BackupHeader& header);

// "2024-05-01T12:00:00Z" for seconds since 1970 (UTC).
std::string IsoTime(std::int64_t seconds);
