#pragma once

// Asking for a password on the terminal, without echo.

#include <optional>
#include <string>

// Whether standard input is a terminal that can be asked.
bool CanPrompt();

// Writes `prompt` to standard error, reads one line from standard input
// with echo off and restores the terminal (also on SIGINT, SIGTERM, SIGHUP).
// Empty optional at the end of input.
std::optional<std::string> PromptPassword(const char* prompt);
