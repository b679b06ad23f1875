#include "cli/OpenBackup.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <utility>

#include "cli/BackupInput.h"
#include "cli/ExitStatus.h"
#include "cli/Gettext.h"
#include "cli/OpenFailure.h"
#include "cli/Output.h"
#include "cli/Passwords.h"
#include "cli/SignalStop.h"
#include "cli/Terminal.h"
#include "cli/TerminalPrompt.h"
#include "engine/TextCatalog.h"
#include "engine/stream/PasswordTries.h"

namespace {

constexpr int kPromptTries = 3;

constexpr const char* kStandardInput = "-";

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

// Where the password comes from: the file ("-": standard input), else the
// controlling terminal, else nowhere. A file is read now; a terminal is
// asked only when the backup turns out to be encrypted, and while it is,
// `stop` steps aside: Ctrl-C at the prompt ends the program at once.
bool MakePasswordProvider(const CommandOptions& options, SignalStop& stop,
                          PasswordProvider& provider) {
    if (options.passwordFile == kStandardInput) {
        if (IsTerminal(0)) {
            provider = ProviderFrom(
                [&stop](int) {
                    const SignalStop::Aside aside(stop);
                    return PromptPasswordOnStandardInput(Tr("Password: "));
                },
                1);
            return true;
        }
        std::optional<std::string> password = ReadPasswordLine();
        if (!password) {
            Fail(Tr("cannot read the password from standard input"));
            return false;
        }
        provider = OnePassword(*password);
        return true;
    }
    if (options.passwordFile) {
        std::optional<std::string> password = ReadPasswordFile(*options.passwordFile);
        if (!password) {
            Fail(FillIn(Tr("cannot read the password file %1"), {*options.passwordFile}));
            return false;
        }
        provider = OnePassword(*password);
        return true;
    }
    if (CanPrompt()) {
        provider = ProviderFrom(
            [&stop](int attempt) {
                const SignalStop::Aside aside(stop);
                if (attempt > 0) {
                    TellTerminal((std::string(Tr("wrong password, try again")) + "\n").c_str());
                }
                return PromptPassword(Tr("Password: "));
            },
            kPromptTries);
    }
    return true;
}

// Says once, on standard error, that the key takes long to derive, when one
// derivation of it has run for a second (a header may name 2^31-1 rounds).
class DerivationNotice : public DerivationSink {
public:
    explicit DerivationNotice(bool quiet) : quiet(quiet) {}

    void DerivationBegan(std::int64_t) override { began = std::chrono::steady_clock::now(); }
    void RoundsDone(std::int64_t, std::int64_t) override {
        if (told || quiet || std::chrono::steady_clock::now() - began < kNoticeAfter) {
            return;
        }
        told = true;
        Fail(
            Tr("deriving the key from the password takes long: the backup's header asks for "
               "many rounds"));
    }

private:
    static constexpr auto kNoticeAfter = std::chrono::seconds(1);

    bool quiet;
    bool told = false;
    std::chrono::steady_clock::time_point began;
};

void ShowHeader(const BackupHeader& header) {
    const std::string version(1, header.version);
    Fail(FillIn(Tr("version %1, %2, %3"),
                {version, header.compressed ? Tr("compressed") : Tr("not compressed"),
                 header.Encrypted() ? Tr("encrypted with AES-256, password accepted")
                                  : Tr("not encrypted")}));
}

}  // namespace

void Fail(const std::string& message) {
    WriteLine(stderr, "dravik: " + message);
}

std::optional<ABExtractor> OpenForReading(const CommandOptions& options, SignalStop& stop,
                                          int& status) {
    // SIGINT and SIGTERM end the open as they end an extraction: a key
    // derivation that a header makes last an hour is stopped between slices.
    const auto stopped = [&] {
        Fail(DescribeOpenFailure(EngineError(EngineErrc::Stopped, "stopped"), options.backup));
        status = 128 + stop.Signal();
        return std::nullopt;
    };
    if (options.passwordFile == kStandardInput && NamesStandardInput(options.backup)) {
        Fail(
            Tr("--password-file - reads standard input, which brings the backup: give the "
               "password in a file, or leave the option out to type it at the terminal"));
        status = kExitUsage;
        return std::nullopt;
    }
    PasswordProvider provider;
    if (!MakePasswordProvider(options, stop, provider)) {
        status = kExitUsage;
        return std::nullopt;
    }
    std::unique_ptr<DescriptorStream> input = OpenBackupInput(options.backup);
    if (!input) {
        status = kExitNotOpened;
        return std::nullopt;
    }
    try {
        DerivationNotice notice(options.quiet);
        ABExtractor backup = ABExtractor::Open(std::move(input), provider, {},
                                               DerivationWatch{stop.Token(), &notice});
        if (stop.Signal() != 0) {
            return stopped();  // the signal came as the open ended
        }
        if (options.verbose) {
            ShowHeader(backup.Header());
        }
        status = kExitOk;
        return backup;
    } catch (const EngineError& error) {
        if (error.Code() == EngineErrc::Stopped) {
            return stopped();
        }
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
