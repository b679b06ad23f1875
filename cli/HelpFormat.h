#pragma once

// How dravik's help reads: CLI11's labels and group names in the user's
// language, and each command's own exit statuses for its footer.

#include <CLI/CLI.hpp>
#include <string>

// Sets the labels ("Usage", "Options", ...) and the help flag's words on
// `dravik`, before any subcommand is added (they inherit them).
void UseDravikHelp(CLI::App& dravik);

// The group every option of a command is listed under, in the help.
const char* OptionsGroup();

// The exit statuses of each command, for the end of its help.
std::string ExtractExitStatuses();
std::string ListExitStatuses();
std::string InfoExitStatuses();
// What the top-level help ends with: passwords and where to read more.
std::string GeneralFooter();
