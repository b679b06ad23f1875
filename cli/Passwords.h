#pragma once

// Where dravik's passwords come from; the forms each one is tried in and
// the provider that asks for them are the engine's (PasswordTries.h).

#include <optional>
#include <string>

#include "engine/stream/PasswordTries.h"

// The first line of `path`, without its line end; empty optional when the
// file cannot be read.
std::optional<std::string> ReadPasswordFile(const std::string& path);

// The first line of standard input, without its line end, taking nothing
// after it; empty optional on a read error.
std::optional<std::string> ReadPasswordLine();
