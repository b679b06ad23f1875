#include "cli/Passwords.h"

#include <fstream>

std::optional<std::string> ReadPasswordFile(const std::string& path) {
    // One named result: a short string moved into an optional would leave
    // its bytes behind.
    std::optional<std::string> password;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return password;
    }
    std::string line;
    std::getline(file, line);
    if (!file.bad()) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        password.emplace(line);
    }
    WipeText(line);
    return password;
}
