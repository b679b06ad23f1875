#include "cli/PasswordFile.h"

#include <openssl/crypto.h>

#include <fstream>
#include <memory>

std::optional<std::string> ReadPasswordFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::string line;
    std::getline(file, line);
    if (file.bad()) {
        OPENSSL_cleanse(line.data(), line.size());
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

PasswordProvider OneTimePassword(std::string password) {
    // Shared so that copies of the provider hand the password out once between them.
    struct Held {
        std::string text;
        ~Held() { OPENSSL_cleanse(text.data(), text.size()); }
    };
    auto held = std::make_shared<Held>();
    held->text = std::move(password);
    return [held]() {
        std::string given = std::move(held->text);
        held->text.clear();
        return given;
    };
}
