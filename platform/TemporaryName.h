#pragma once

// The name a file is written under before it replaces the one standing at
// its own name: ".dravik-" and random letters, a new one each time.

#include <string>

std::string TemporaryName();
