#include "cli/Passwords.h"

#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "platform/Folders.h"

std::optional<std::string> ReadPasswordFile(const std::string& path) {
    // One named result: a short string moved into an optional would leave
    // its bytes behind.
    std::optional<std::string> password;
    std::ifstream file(NativePath(path), std::ios::binary);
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

std::optional<std::string> ReadPasswordLine() {
    // One byte at a time: whatever follows the line stays for others to read.
    std::string line;
    line.reserve(256);  // no reallocation leaves a copy behind for ordinary passwords
    for (;;) {
        char c = 0;
        const ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            WipeText(line);
            return std::nullopt;
        }
        if (n == 0 || c == '\n') {
            break;
        }
        line.push_back(c);
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    // A copy, then the line wiped: a short string moved from keeps its bytes.
    std::optional<std::string> password(line);
    WipeText(line);
    return password;
}
