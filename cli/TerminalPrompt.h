#pragma once

// Asking for a password on a terminal, without echo. Like ssh and gpg, the
// prompt goes to the controlling terminal (/dev/tty; on Windows the console,
// CONIN$ and CONOUT$), so that it works while standard input brings the
// backup and standard error goes to a file.

#include <optional>
#include <string>

// Whether there is a controlling terminal to ask.
bool CanPrompt();

// Writes `prompt` to the controlling terminal, reads one line from it with
// echo off and restores the terminal (also on SIGINT, SIGTERM, SIGHUP).
// Empty optional at the end of input, or when there is no terminal.
std::optional<std::string> PromptPassword(const char* prompt);

// The same on the terminal that standard input is: the prompt goes to
// standard error, the line comes from standard input.
std::optional<std::string> PromptPasswordOnStandardInput(const char* prompt);

// Writes `text` to the controlling terminal (a notice between prompts).
void WriteToTerminal(const char* text);
