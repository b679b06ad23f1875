#include "cli/OpenBackup.h"

#include <cstdio>
#include <memory>
#include <utility>

#include "cli/ExitStatus.h"
#include "cli/OpenFailure.h"
#include "cli/Passwords.h"
#include "cli/TerminalPrompt.h"
#include "engine/stream/PasswordTries.h"

namespace {

constexpr int kPromptTries = 3;

// Where the password comes from: the file, else the terminal, else nowhere.
bool MakePasswordProvider(const CommandOptions& options, PasswordProvider& provider) {
    if (options.passwordFile) {
        std::optional<std::string> password = ReadPasswordFile(*options.passwordFile);
        if (!password) {
            Fail("cannot read the password file " + *options.passwordFile);
            return false;
        }
        auto shared = std::make_shared<std::string>(*password);
        WipeText(*password);
        provider = ProviderFrom(
            [shared](int) {
                // A copy, then the original wiped: a short string moved from
                // would keep its bytes.
                std::optional<std::string> answer(*shared);
                WipeText(*shared);
                return answer;
            },
            1);
        return true;
    }
    if (CanPrompt()) {
        provider = ProviderFrom(
            [](int attempt) {
                if (attempt > 0) {
                    std::fputs("wrong password, try again\n", stderr);
                }
                return PromptPassword("Password: ");
            },
            kPromptTries);
    }
    return true;
}

void ShowHeader(const BackupHeader& header) {
    std::fprintf(stderr, "dravik: version %c, %s, %s\n", header.version,
                 header.compressed ? "compressed" : "not compressed",
                 header.encrypted ? "encrypted with AES-256, password accepted" : "not encrypted");
}

}  // namespace

void Fail(const std::string& message) {
    std::fprintf(stderr, "dravik: %s\n", message.c_str());
}

std::optional<ABExtractor> OpenForReading(const CommandOptions& options, int& status) {
    PasswordProvider provider;
    if (!MakePasswordProvider(options, provider)) {
        status = kExitUsage;
        return std::nullopt;
    }
    try {
        ABExtractor backup = ABExtractor::Open(options.backup, provider);
        if (options.verbose) {
            ShowHeader(backup.Header());
        }
        status = kExitOk;
        return backup;
    } catch (const EngineError& error) {
        Fail(DescribeOpenFailure(error, options.backup));
        status = kExitNotOpened;
        return std::nullopt;
    }
}

ExtractOptions ReadingOptions(const CommandOptions& options) {
    ExtractOptions engine;
    engine.separateClones = options.separateClones;
    engine.extractDirectories = options.extractDirectories;
    return engine;
}
