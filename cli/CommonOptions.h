#pragma once

// The options several commands share, added the same way to each.

#include <CLI/CLI.hpp>

#include "cli/Commands.h"

// BACKUP, the backup file.
void AddBackup(CLI::App& command, CommandOptions& options);
// --password-file: the password of an encrypted backup.
void AddPasswordFile(CLI::App& command, CommandOptions& options);
// --password-file, --no-clone-separation: how the backup is read.
void AddReading(CLI::App& command, CommandOptions& options);
// [PATTERN...] and --app PACKAGE: which entries are wanted.
void AddChoice(CLI::App& command, CommandOptions& options);
// -v, --verbose.
void AddVerbose(CLI::App& command, CommandOptions& options);
