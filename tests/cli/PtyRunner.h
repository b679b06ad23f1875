#pragma once

// Runs a program on a pseudo-terminal, answering its password prompts.

#include <string>
#include <vector>

struct PtyResult {
    int status = -1;     // exit status; 128 + the signal when killed
    std::string screen;  // everything the program wrote to the terminal
};

// Each time "Password: " appears, the next answer is typed followed by Enter.
// The environment is the test's, in English (see EnvironmentWith).
PtyResult RunInPty(const std::vector<std::string>& argv, const std::vector<std::string>& answers);
