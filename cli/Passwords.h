#pragma once

// Where dravik's passwords come from; the forms each one is tried in and
// the provider that asks for them are the engine's (PasswordTries.h).

#include <optional>
#include <string>

#include "cli/Output.h"
#include "cli/SignalStop.h"
#include "engine/stream/PasswordTries.h"

// The provider of the password that `passwordFile` (--password-file) names:
// the file, "-" standard input, none the controlling terminal, else
// nowhere. A file, or standard input that is no terminal, is read now;
// empty after saying why it cannot be (a usage error). A terminal is asked
// only when the backup turns out to be encrypted, three times at the
// controlling one, and meanwhile `stop` steps aside: Ctrl-C at the prompt
// ends the program at once.
std::optional<PasswordProvider> MakePasswordProvider(const std::optional<std::string>& passwordFile,
                                                     SignalStop& stop, const Output& output);

// The first line of `path`, without its line end; empty optional when the
// file cannot be read.
std::optional<std::string> ReadPasswordFile(const std::string& path);

// The first line of standard input, without its line end, taking nothing
// after it; empty optional on a read error.
std::optional<std::string> ReadPasswordLine();
