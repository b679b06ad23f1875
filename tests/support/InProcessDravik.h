#pragma once

// Runs dravik's command line in the test's own process, through the
// library the program is made of (dravik_cli), as RunCommand runs the
// program: standard input a pipe that brings `input` and then ends, what was
// printed on each stream collected, no controlling terminal to ask for a
// password, and the texts in English. For everything but pipes that a test
// feeds while dravik runs, terminals and signals, which need the program.

#include <string>
#include <vector>

#include "CommandRunner.h"

// `arguments` come after the program's name: {"list", "phone.ab"}.
CommandResult RunDravikInProcess(const std::vector<std::string>& arguments,
                                 const std::string& input = "");
