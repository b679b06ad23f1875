#pragma once

// Where dravik's passwords come from and the forms each one is tried in.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/stream/KeyUnwrap.h"

// The byte strings one password is tried as: its UTF-8 bytes, then, when it
// holds characters beyond ASCII, the low 8 bits of each UTF-16 code unit
// (how phones before Android 4.4 derived the key).
std::vector<std::string> PasswordForms(const std::string& utf8);

// Gives the password for attempt 0, 1, ...; empty optional when there is none.
using PasswordSource = std::function<std::optional<std::string>(int attempt)>;

// A provider that asks `source` at most `maxAsks` times and hands out every
// form of each answer before asking again; then it has nothing more.
PasswordProvider ProviderFrom(PasswordSource source, int maxAsks);

// The first line of `path`, without its line end; empty optional when the
// file cannot be read.
std::optional<std::string> ReadPasswordFile(const std::string& path);

// The first line of standard input, without its line end, taking nothing
// after it; empty optional on a read error.
std::optional<std::string> ReadPasswordLine();
