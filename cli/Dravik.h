#pragma once

// The command itself, once the arguments are UTF-8 and the translations
// started (StartGettext): parses them, runs the command they name, writing
// to `output`, and gives the exit status.

#include "cli/Output.h"

int RunDravik(int argc, char** argv, const Output& output);
