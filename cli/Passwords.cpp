#include "cli/Passwords.h"

#include <openssl/crypto.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <fstream>
#include <memory>

#include "platform/TextConvert.h"

namespace {

void Wipe(std::string& text) {
    OPENSSL_cleanse(text.data(), text.size());
}

// The provider's state, shared by its copies and wiped when the last goes.
struct Pending {
    PasswordSource source;
    int maxAsks = 0;
    int asked = 0;
    std::deque<std::string> forms;

    ~Pending() {
        for (std::string& form : forms) {
            Wipe(form);
        }
    }
};

}  // namespace

std::vector<std::string> PasswordForms(const std::string& utf8) {
    std::vector<std::string> forms{utf8};
    std::u16string wide = Utf8ToUtf16(utf8);
    std::string legacy;
    legacy.reserve(wide.size());
    for (const char16_t unit : wide) {
        legacy.push_back(static_cast<char>(unit & 0xFF));
    }
    OPENSSL_cleanse(wide.data(), wide.size() * sizeof(char16_t));
    if (legacy != utf8) {
        forms.push_back(std::move(legacy));
    } else {
        Wipe(legacy);
    }
    return forms;
}

PasswordProvider ProviderFrom(PasswordSource source, int maxAsks) {
    auto pending = std::make_shared<Pending>();
    pending->source = std::move(source);
    pending->maxAsks = maxAsks;
    return [pending]() -> std::string {
        if (pending->forms.empty() && pending->asked < pending->maxAsks) {
            std::optional<std::string> answer = pending->source(pending->asked++);
            if (answer && !answer->empty()) {
                for (std::string& form : PasswordForms(*answer)) {
                    pending->forms.push_back(std::move(form));
                }
            }
            if (answer) {
                Wipe(*answer);
            }
        }
        if (pending->forms.empty()) {
            return std::string();
        }
        std::string next = std::move(pending->forms.front());
        pending->forms.pop_front();
        return next;
    };
}

std::optional<std::string> ReadPasswordFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::string line;
    std::getline(file, line);
    if (file.bad()) {
        Wipe(line);
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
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
            Wipe(line);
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
    return line;
}
