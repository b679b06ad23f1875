#pragma once

// The backup named on the command line, opened to be read front to back:
// "-" is standard input, and any other name is opened as it is, so that a
// FIFO, /dev/stdin or a process substitution (<(...)) reads as a file does.
// A terminal is refused at once: nothing typed there is a backup, and
// waiting for it would look like a hang.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "cli/Output.h"
#include "platform/DescriptorStream.h"

// The name that stands for standard input, as a backup or a password file.
inline constexpr const char* kStandardInputName = "-";

// Whether `name` reads standard input: "-", or a name for the very file that
// standard input is (/dev/stdin, /dev/fd/0).
bool NamesStandardInput(const std::string& name);

// The backup's stream; empty after saying on `output`'s standard error why
// it cannot be read (the command then ends with kExitNotOpened).
std::unique_ptr<DescriptorStream> OpenBackupInput(const std::string& name, const Output& output);

// The size of the backup `name` names when it is an ordinary file; none for
// standard input, a pipe or anything else.
std::optional<std::int64_t> BackupFileSize(const std::string& name);
