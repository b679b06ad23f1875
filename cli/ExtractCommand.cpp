#include "cli/ExtractCommand.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "cli/BackupInput.h"
#include "cli/CommonOptions.h"
#include "cli/EntryChoice.h"
#include "cli/ExitStatus.h"
#include "cli/Gettext.h"
#include "cli/HelpFormat.h"
#include "cli/OpenBackup.h"
#include "cli/OpenFailure.h"
#include "cli/Output.h"
#include "cli/ProgressBar.h"
#include "cli/ProgressTicker.h"
#include "cli/SignalStop.h"
#include "cli/Terminal.h"
#include "engine/archive/OutcomeText.h"
#include "engine/archive/OutputFolder.h"
#include "platform/FileChecks.h"
#include "platform/Folders.h"

namespace {

bool PrepareOutDir(const std::string& outDir) {
    if (IsFolder(outDir)) {
        return true;
    }
    if (PathExists(outDir)) {
        Fail(FillIn(Tr("%1 exists and is not a folder"), {outDir}));
        return false;
    }
    if (const std::error_code error = CreateFolders(outDir)) {
        Fail(FillIn(Tr("cannot create %1: %2"),
                    {outDir, DescribeSystemError(error.value(), DravikText())}));
        return false;
    }
    return true;
}

// The names written go to standard output, each once it is on disk, in
// archive order (under the name it got); what was not written, and why, to
// standard error.
class ExtractReport : public ExtractSink {
public:
    ExtractReport(ProgressBar& bar, const CommandOptions& options) : bar(bar), options(options) {}

    void EntryStarting(const EntryInfo& entry) override {
        if (entry.type == EntryType::File || entry.type == EntryType::HardLink) {
            ++begun;
        }
        bar.Update(consumed, begun);
    }
    void EntryEnded(const EntryOutcome& outcome) override {
        if (outcome.IsWritten() && !options.quiet) {
            const auto hold = bar.Hold();
            WriteLine(stdout, outcome.path.Utf8());
        }
        if (outcome.kind == OutcomeKind::Skipped && outcome.skip == SkipReason::Filtered) {
            return;  // not chosen: neither skipped nor reported
        }
        if (options.quiet && outcome.kind == OutcomeKind::Skipped) {
            return;  // -q: only what failed or was cut short
        }
        if (outcome.skip == SkipReason::ExistingKept && !options.verbose) {
            return;  // -k: counted in the totals, named one by one with -v
        }
        if (!outcome.folder.empty() && !options.verbose) {
            return;  // told once for its folder at the end, one by one with -v
        }
        const std::string line = DescribeOutcome(outcome, DravikText());
        if (!line.empty() && !(options.quiet && outcome.IsWritten())) {
            const auto hold = bar.Hold();
            std::fflush(stdout);
            Fail(line);
        }
    }
    void CloneFound(const FPath& manifest) override {
        if (options.verbose) {
            const auto hold = bar.Hold();
            std::fflush(stdout);
            Fail(FillIn(Tr("a second copy of an app begins at %1: it and everything after it go "
                           "under clone/"),
                        {manifest.Utf8()}));
        }
    }
    void Progress(std::int64_t position, const ExtractTotals&) override {
        consumed = position;
        bar.Update(consumed, begun);
    }

private:
    ProgressBar& bar;
    const CommandOptions& options;
    std::int64_t consumed = 0;
    std::int64_t begun = 0;  // files written or handed to the writer threads
};

int FinishedStatus(const ExtractTotals& totals, const CommandOptions& options,
                   const EntryChoice& choice, int signal) {
    // Failures, so -q prints them too.
    for (const UnmadeFolder& folder : totals.unmadeFolders) {
        Fail(DescribeUnmadeFolder(folder, DravikText()));
    }
    if (!options.quiet) {
        // The count is no complaint: it stands without the program's name.
        const std::string count = std::to_string(totals.written);
        const char* text = totals.written == 1 ? Tr("Extracted %1 file") : Tr("Extracted %1 files");
        WriteLine(stderr, FillIn(text, {count}));
    }
    if (options.verbose && totals.filtered > 0) {
        Fail(FillIn(Tr("%1 entries not chosen were left out"), {std::to_string(totals.filtered)}));
    }
    const bool whole = totals.Whole();
    if (!options.quiet && (!whole || totals.skipped > 0 || totals.renamed > 0 || totals.kept > 0)) {
        Fail(DescribeTotals(totals, DravikText()));
    }
    if (const std::string end = DescribeEnd(totals, options.backup, DravikText()); !end.empty()) {
        Fail(end);
    }
    if (!options.quiet) {
        for (const std::string& note :
             {DescribeAfterEndMarker(totals, options.backup, DravikText()),
              DescribeTrailing(totals, options.backup, DravikText())}) {
            if (!note.empty()) {
                Fail(note);
            }
        }
    }
    // Like tar: what was asked for and not found, once the whole archive was read.
    bool unmatched = false;
    if (totals.end == EndReason::Complete) {
        for (const std::string& line : choice.DescribeUnmatched()) {
            Fail(line);
            unmatched = true;
        }
    }
    if (signal != 0) {
        return 128 + signal;
    }
    return whole && !unmatched ? kExitOk : kExitIncomplete;
}

}  // namespace

CLI::App& ExtractCommand::AddTo(CLI::App& dravik) {
    CLI::App& command = *dravik.add_subcommand("extract", Tr("Unpack BACKUP into OUTDIR"));
    command.footer(ExtractExitStatuses());
    AddBackup(command, options);
    command
        .add_option("OUTDIR", options.outDir, Tr("The folder to unpack into (created if missing)"))
        ->required()
        ->type_name("");
    AddChoice(command, options);
    AddReading(command, options);
    command
        .add_flag("--directories", options.extractDirectories,
                  Tr("Also create folders for directory entries, empty ones included"))
        ->group(OptionsGroup());
    command
        .add_flag("-k,--keep-existing", options.keepExisting,
                  Tr("Keep files already in OUTDIR (counted as kept, each named with -v); "
                     "without it they are replaced"))
        ->group(OptionsGroup());
    command
        .add_flag("-q,--quiet", options.quiet,
                  Tr("Print only what failed or was cut short and why the run ended early: no "
                     "entry lines, no skipped ones, no totals, no progress"))
        ->group(OptionsGroup());
    AddVerbose(command, options);
    return command;
}

int ExtractCommand::Run() {
    SignalStop stop;
    int status = kExitOk;
    std::optional<ABExtractor> backup = OpenForReading(options, stop, status);
    if (!backup) {
        return status;
    }
    // Not a usage error: the command line was right, the folder is not.
    if (!PrepareOutDir(options.outDir)) {
        return kExitNotOpened;
    }
    FolderAlias alias;
    const std::optional<FPath> folder = OutputFolderPath(options.outDir, alias);
    if (!folder) {
        Fail(FillIn(Tr("cannot open %1: %2"),
                    {options.outDir, DescribeSystemError(errno, DravikText())}));
        return kExitNotOpened;
    }

    EntryChoice choice(options.patterns, options.apps);
    ExtractOptions engine = ReadingOptions(options);
    engine.keepExisting = options.keepExisting;
    engine.pathFilter = choice.Filter();

    ProgressBar bar(BackupFileSize(options.backup), !options.quiet && IsTerminal(2));
    ExtractReport report(bar, options);
    ExtractTotals totals;
    try {
        // The bar follows the bytes read, also while the reader waits for them.
        std::optional<ProgressTicker> ticker;
        if (bar.Enabled()) {
            ticker.emplace(bar, [&backup] { return backup->BytesRead(); });
        }
        totals = backup->Extract(*folder, engine, report, stop.Token());
    } catch (const EngineError& error) {
        bar.Clear();
        std::fflush(stdout);
        Fail(DescribeOpenFailure(error, options.backup));
        return stop.Signal() != 0 ? 128 + stop.Signal() : kExitNotOpened;
    }
    bar.Clear();
    std::fflush(stdout);
    return FinishedStatus(totals, options, choice, stop.Signal());
}
