#include "cli/Passwords.h"

#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <memory>

#include "cli/BackupInput.h"
#include "cli/Gettext.h"
#include "cli/Terminal.h"
#include "cli/TerminalPrompt.h"
#include "engine/TextCatalog.h"
#include "platform/Folders.h"

namespace {

constexpr int kPromptTries = 3;

// A provider that hands out `password` once.
PasswordProvider OnePassword(std::string& password) {
    auto shared = std::make_shared<std::string>(password);
    WipeText(password);
    return ProviderFrom(
        [shared](int) {
            // A copy, then the original wiped: a short string moved from
            // would keep its bytes.
            std::optional<std::string> answer(*shared);
            WipeText(*shared);
            return answer;
        },
        1);
}

}  // namespace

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

std::optional<PasswordProvider> MakePasswordProvider(const std::optional<std::string>& passwordFile,
                                                     SignalStop& stop, const Output& output) {
    if (passwordFile == kStandardInputName) {
        if (IsTerminal(0)) {
            return ProviderFrom(
                [&stop](int) {
                    const SignalStop::Aside aside(stop);
                    return PromptPasswordOnStandardInput(Tr("Password: "));
                },
                1);
        }
        std::optional<std::string> password = ReadPasswordLine();
        if (!password) {
            output.Error(Tr("cannot read the password from standard input"));
            return std::nullopt;
        }
        return OnePassword(*password);
    }
    if (passwordFile) {
        std::optional<std::string> password = ReadPasswordFile(*passwordFile);
        if (!password) {
            output.Error(FillIn(Tr("cannot read the password file %1"), {*passwordFile}));
            return std::nullopt;
        }
        return OnePassword(*password);
    }
    if (!CanPrompt()) {
        return PasswordProvider();
    }
    return ProviderFrom(
        [&stop](int attempt) {
            const SignalStop::Aside aside(stop);
            if (attempt > 0) {
                WriteToTerminal((std::string(Tr("wrong password, try again")) + "\n").c_str());
            }
            return PromptPassword(Tr("Password: "));
        },
        kPromptTries);
}
