#pragma once

// Usage errors in dravik's words: an unknown command named with the list of
// commands, and CLI11's parse errors said again in the user's language.

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/Output.h"

// The first word of the command line that is not an option, when it is not
// one of `commands` (or there is none): the message that says so.
std::optional<std::string> CommandNotKnown(int argc, char** argv,
                                           const std::vector<std::string>& commands);

// CLI11's error as a sentence for the person at the terminal.
std::string DescribeParseError(const CLI::ParseError& error);

// Prints the message and a hint to the help of `command` (empty: dravik's
// own) on standard error; returns the usage exit status.
int ReportUsageError(const std::string& message, const std::string& command, const Output& output);
