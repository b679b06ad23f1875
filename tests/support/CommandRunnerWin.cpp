// Windows: the tests run no other programs there (the Linux tools they use,
// such as python3, openssl and the tar commands, are not at hand under Wine),
// so every tool reads as missing and the tests take their built-in paths.

#include <cstdlib>
#include <filesystem>

#include "CommandRunner.h"

CommandResult RunCommand(const std::vector<std::string>& argv, const std::string&,
                         const std::vector<std::string>&) {
    CommandResult result;
    result.err = "not run on Windows: " + (argv.empty() ? std::string() : argv.front());
    return result;
}

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& changes) {
    return changes;
}

std::string DravikPath() {
    const char* dir = std::getenv("DRAVIK_BIN_DIR");
    return (std::filesystem::path(dir != nullptr ? dir : ".") / "dravik.exe").string();
}

bool HaveProgram(const std::string&) {
    return false;
}
