#pragma once

// The command itself, once the arguments are UTF-8 and the translations
// started (StartGettext): parses them, runs the command they name and gives
// the exit status.
int RunDravik(int argc, char** argv);
