#pragma once

// Runs a program on a pseudo-terminal, answering its password prompts.

#include <optional>
#include <string>
#include <vector>

struct PtyResult {
    int status = -1;     // exit status; 128 + the signal when killed
    std::string screen;  // everything the program wrote to the terminal
};

// Each time "Password: " appears, the next answer is typed followed by Enter.
// The environment is the test's, in English (see EnvironmentWith). The
// terminal is the program's controlling terminal and, unless `piped` is
// given, its standard input; with `piped`, standard input is a pipe that
// brings those bytes.
PtyResult RunInPty(const std::vector<std::string>& argv, const std::vector<std::string>& answers,
                   const std::optional<std::string>& piped = std::nullopt);

// In a child just forked (forkpty): becomes `argv`, run with `environment`
// ("NAME=VALUE" each); ends with status 127 when it cannot.
[[noreturn]] void ExecInChild(const std::vector<std::string>& argv,
                              const std::vector<std::string>& environment);
