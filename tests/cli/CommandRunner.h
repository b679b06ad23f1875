#pragma once

// Runs a program with arguments (no shell), in a session of its own without a
// controlling terminal, and collects what it printed.

#include <string>
#include <vector>

struct CommandResult {
    int status = -1;  // exit status; 128 + the signal when killed; -1 when it never ran
    std::string out;
    std::string err;
};

CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& input = "");

// The dravik binary under test.
std::string DravikPath();

// Whether a program can be found on PATH.
bool HaveProgram(const std::string& name);
