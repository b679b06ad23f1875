#pragma once

// The tries behind an encrypted backup's password: the forms each answer is
// tried in, and a PasswordProvider that asks a front end for answers a
// limited number of times. Shared by dravik's prompt and the dialog's box.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/stream/KeyUnwrap.h"

// The byte strings one password is tried as: its UTF-8 bytes, then, when it
// holds characters beyond ASCII, the low 8 bits of each UTF-16 code unit
// (how phones before Android 4.4 derived the key).
std::vector<std::string> PasswordForms(const std::string& utf8);

// Gives the password for attempt 0, 1, ...; empty optional when there is
// none (the user cancelled). The provider wipes what it is given.
using PasswordSource = std::function<std::optional<std::string>(int attempt)>;

// A provider that asks `source` at most `maxAsks` times and hands out every
// form of each answer before asking again; then it has nothing more. An
// empty answer ends the tries too. Every form it holds is wiped when the
// last copy of the provider goes.
PasswordProvider ProviderFrom(PasswordSource source, int maxAsks);

// Overwrites the bytes of `text` (OPENSSL_cleanse), leaving its size.
void WipeText(std::string& text);
