#pragma once

// Passwords given in a file: the first line of the file, without its line end.

#include <optional>
#include <string>

#include "engine/stream/KeyUnwrap.h"

// The first line of `path`; empty optional when the file cannot be read.
std::optional<std::string> ReadPasswordFile(const std::string& path);

// A provider that hands out `password` once and then has nothing more, so a
// wrong password ends the attempt instead of repeating it.
PasswordProvider OneTimePassword(std::string password);
