#include "cli/BackupCommand.h"

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "cli/BackupInput.h"
#include "cli/ExitStatus.h"
#include "cli/Gettext.h"
#include "cli/OpenFailure.h"
#include "cli/Passwords.h"
#include "engine/TextCatalog.h"
#include "engine/archive/OutcomeText.h"

namespace {

// Notes once, on standard error, that the key takes long to derive, when one
// derivation of it has run for a second (a header may name 2^31-1 rounds).
class DerivationNotice : public DerivationSink {
public:
    DerivationNotice(bool quiet, const Output& output) : quiet(quiet), output(output) {}

    void DerivationBegan(std::int64_t) override { began = std::chrono::steady_clock::now(); }
    void RoundsDone(std::int64_t, std::int64_t) override {
        if (noted || quiet || std::chrono::steady_clock::now() - began < kNoticeAfter) {
            return;
        }
        noted = true;
        output.Note(
            Tr("deriving the key from the password takes long: the backup's header asks for "
               "many rounds"));
    }

private:
    static constexpr auto kNoticeAfter = std::chrono::seconds(1);

    bool quiet;
    const Output& output;
    bool noted = false;
    std::chrono::steady_clock::time_point began;
};

std::string HeaderLine(const BackupHeader& header) {
    const std::string version(1, header.version);
    return FillIn(Tr("version %1, %2, %3"),
                  {version, header.compressed ? Tr("compressed") : Tr("not compressed"),
                   header.Encrypted() ? Tr("encrypted with AES-256, password accepted")
                                      : Tr("not encrypted")});
}

int StoppedStatus(const SignalStop& stop) {
    return 128 + stop.Signal();
}

}  // namespace

std::string DescribeCloneStart(const FPath& manifest) {
    return FillIn(Tr("a second copy of an app begins at %1: it and everything after it go under "
                     "clone/"),
                  {manifest.Utf8()});
}

int BackupCommand::Run(const Output& output) {
    int status = kExitOk;
    for (const std::string& backup : Backups()) {
        const int one =
            ReadsHeaderOnly() ? ReadHeader(backup, output) : OpenAndStep(backup, output);
        if (one > 128) {
            return one;  // a signal stopped the run
        }
        if (one != kExitOk) {
            status = one;
        }
    }
    return status;
}

int BackupCommand::HeaderStep(const std::string&, DescriptorStream&, const Output&) {
    return kExitOk;
}

int BackupCommand::ReadHeader(const std::string& backup, const Output& output) {
    const std::unique_ptr<DescriptorStream> input = OpenBackupInput(backup, output);
    if (!input) {
        return kExitNotOpened;
    }
    return HeaderStep(backup, *input, output);
}

int BackupCommand::OpenAndStep(const std::string& backup, const Output& output) {
    // SIGINT and SIGTERM end the open as they end the step: a key derivation
    // that a header makes last an hour is stopped between slices. The stop
    // lives on for the step, so that a signal between the two is a stop too.
    SignalStop stop;
    const auto stopped = [&] {
        output.Error(DescribeOpenFailure(EngineError(EngineErrc::Stopped, "stopped"), backup));
        return StoppedStatus(stop);
    };
    if (options.passwordFile == kStandardInputName && NamesStandardInput(backup)) {
        output.Error(
            Tr("--password-file - reads standard input, which brings the backup: give the "
               "password in a file, or leave the option out to type it at the terminal"));
        return kExitUsage;
    }
    const std::optional<PasswordProvider> provider =
        MakePasswordProvider(options.passwordFile, stop, output);
    if (!provider) {
        return kExitUsage;
    }
    std::unique_ptr<DescriptorStream> input = OpenBackupInput(backup, output);
    if (!input) {
        return kExitNotOpened;
    }
    std::optional<ABExtractor> opened;
    try {
        DerivationNotice notice(options.quiet, output);
        opened.emplace(ABExtractor::Open(std::move(input), *provider, {},
                                         DerivationWatch{stop.Token(), &notice}));
    } catch (const EngineError& error) {
        if (error.Code() == EngineErrc::Stopped) {
            return stopped();
        }
        output.Error(DescribeOpenFailure(error, backup));
        return kExitNotOpened;
    }
    if (stop.Signal() != 0) {
        return stopped();  // the signal came as the open ended
    }
    if (NotesHeader()) {
        output.Note(HeaderLine(opened->Header()));
    }
    const Reading reading{backup, stop, output};
    try {
        return Step(*opened, reading);
    } catch (const EngineError& error) {
        output.Error(DescribeOpenFailure(error, backup));
        return stop.Signal() != 0 ? StoppedStatus(stop) : kExitNotOpened;
    }
}

ExtractOptions BackupCommand::ReadingOptions() const {
    ExtractOptions engine;
    engine.separateClones = options.separateClones;
    engine.extractFolders = options.extractFolders;
    return engine;
}

int BackupCommand::CloseRead(const ExtractTotals& totals, const EntryChoice& choice,
                             const std::string& totalsLine, const Reading& reading) const {
    const Output& output = reading.output;
    if (options.verbose && totals.filtered > 0) {
        output.Note(
            FillIn(Tr("%1 entries not chosen were left out"), {std::to_string(totals.filtered)}));
    }
    if (!totalsLine.empty()) {
        output.Note(totalsLine);
    }
    if (const std::string end = DescribeEnd(totals, reading.backup, DravikCatalog());
        !end.empty()) {
        output.Error(end);
    }
    if (!options.quiet) {
        for (const std::string& note :
             {DescribeAfterEndMarker(totals, reading.backup, DravikCatalog()),
              DescribeTrailing(totals, reading.backup, DravikCatalog())}) {
            if (!note.empty()) {
                output.Note(note);
            }
        }
    }
    // Like tar: what was asked for and not found, once the whole archive was read.
    bool unmatched = false;
    if (totals.end == EndReason::Complete) {
        for (const std::string& line : choice.DescribeUnmatched()) {
            output.Error(line);
            unmatched = true;
        }
    }
    if (reading.stop.Signal() != 0) {
        return StoppedStatus(reading.stop);
    }
    return totals.Whole() && !unmatched ? kExitOk : kExitIncomplete;
}
