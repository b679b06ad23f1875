#include "cli/OpenBackup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/ExitStatus.h"
#include "cli/OpenFailure.h"
#include "cli/Passwords.h"
#include "cli/TerminalPrompt.h"

namespace {

constexpr int kPromptTries = 3;

// Where the password comes from: the file, else the terminal, else nowhere.
bool InstallPasswordProvider(ABExtractor& extractor, const CommandOptions& options) {
    if (options.passwordFile) {
        std::optional<std::string> password = ReadPasswordFile(*options.passwordFile);
        if (!password) {
            Fail("cannot read the password file " + *options.passwordFile);
            return false;
        }
        auto shared = std::make_shared<std::string>(std::move(*password));
        extractor.passwordProvider = ProviderFrom(
            [shared](int) -> std::optional<std::string> { return std::move(*shared); }, 1);
        return true;
    }
    if (CanPrompt()) {
        extractor.passwordProvider = ProviderFrom(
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

}  // namespace

void Fail(const std::string& message) {
    std::fprintf(stderr, "dravik: %s\n", message.c_str());
}

int OpenForReading(ABExtractor& extractor, const CommandOptions& options) {
    extractor.diagnostics.SetStream(options.verbose ? stderr : nullptr);
    extractor.separateClones = options.separateClones;
    extractor.extractDirectories = options.extractDirectories;
    if (!InstallPasswordProvider(extractor, options)) {
        return kExitUsage;
    }
    extractor.input.open(options.backup, std::ios::binary);
    if (!extractor.input.is_open()) {
        Fail("cannot open " + options.backup + ": " + std::strerror(errno));
        return kExitNotOpened;
    }
    if (!extractor.OpenBackup()) {
        Fail(DescribeOpenFailure(extractor, options.backup));
        return kExitNotOpened;
    }
    return kExitOk;
}

int FinishedStatus(const ABExtractor& extractor, const CommandOptions& options) {
    const bool endedEarly = extractor.endStatus != ARCHIVE_EOF;
    if (!endedEarly && extractor.failedCount == 0) {
        return kExitOk;
    }
    std::string message;
    if (endedEarly) {
        message = "the archive in " + options.backup + " ended early";
    }
    if (extractor.failedCount > 0) {
        message += (message.empty() ? "" : "; ") + std::to_string(extractor.failedCount) +
                   " entries could not be written";
    }
    Fail(message);
    return kExitIncomplete;
}
