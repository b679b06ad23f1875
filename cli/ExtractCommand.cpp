#include "cli/ExtractCommand.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <system_error>

#include "cli/BackupInput.h"
#include "cli/CommonOptions.h"
#include "cli/EntryChoice.h"
#include "cli/ExitStatus.h"
#include "cli/Gettext.h"
#include "cli/HelpFormat.h"
#include "cli/Output.h"
#include "cli/ProgressBar.h"
#include "cli/ProgressTicker.h"
#include "cli/Terminal.h"
#include "engine/archive/OutcomeText.h"
#include "engine/archive/OutputFolder.h"
#include "platform/FileChecks.h"
#include "platform/Folders.h"

namespace {

bool PrepareOutputFolder(const std::string& folder, const Output& output) {
    if (IsFolder(folder)) {
        return true;
    }
    if (PathExists(folder)) {
        output.Error(FillIn(Tr("%1 exists and is not a folder"), {folder}));
        return false;
    }
    if (const std::error_code error = CreateFolders(folder)) {
        output.Error(FillIn(Tr("cannot create %1: %2"),
                            {folder, DescribeSystemError(error.value(), DravikCatalog())}));
        return false;
    }
    return true;
}

// The names written go to standard output, each once it is on disk, in
// archive order (under the name it got); what was not written, and why, to
// standard error.
class ExtractReport : public ExtractSink {
public:
    ExtractReport(ProgressBar& bar, const CommandOptions& options, const Output& output)
        : bar(bar), options(options), output(output) {}

    void EntryStarting(const EntryInfo& entry) override {
        if (entry.type == EntryType::File || entry.type == EntryType::HardLink) {
            ++begun;
        }
        bar.Update(consumed, begun);
    }
    void EntryEnded(const EntryOutcome& outcome) override {
        if (outcome.IsWritten() && !options.quiet) {
            const auto hold = bar.Hold();
            output.Line(outcome.path.Utf8());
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
        const std::string line = DescribeOutcome(outcome, DravikCatalog());
        if (!line.empty() && !(options.quiet && outcome.IsWritten())) {
            const auto hold = bar.Hold();
            const bool failed =
                outcome.kind == OutcomeKind::Failed || outcome.kind == OutcomeKind::CutShort;
            if (failed) {
                output.Error(line);
            } else {
                output.Note(line);  // skipped, or written under another name
            }
        }
    }
    void CloneFound(const FPath& manifest) override {
        if (options.verbose) {
            const auto hold = bar.Hold();
            output.Note(DescribeCloneStart(manifest));
        }
    }
    void Progress(std::int64_t position, const ExtractTotals&) override {
        consumed = position;
        bar.Update(consumed, begun);
    }

private:
    ProgressBar& bar;
    const CommandOptions& options;
    const Output& output;
    std::int64_t consumed = 0;
    std::int64_t begun = 0;  // files written or handed to the writer threads
};

}  // namespace

CLI::App& ExtractCommand::AddTo(CLI::App& dravik) {
    CLI::App& command = *dravik.add_subcommand("extract", Tr("Unpack BACKUP into OUTDIR"));
    command.footer(ExtractExitStatuses());
    AddBackup(command, options);
    command
        .add_option("OUTDIR", options.outputFolder,
                    Tr("The folder to unpack into (created if missing)"))
        ->required()
        ->type_name("");
    AddChoice(command, options);
    AddReading(command, options);
    command
        .add_flag("--directories", options.extractFolders,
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

int ExtractCommand::Step(ABExtractor& backup, const Reading& reading) {
    const Output& output = reading.output;
    // Not a usage error: the command line was right, the folder is not.
    if (!PrepareOutputFolder(options.outputFolder, output)) {
        return kExitNotOpened;
    }
    FolderAlias alias;
    const std::optional<FPath> folder = OutputFolderPath(options.outputFolder, alias);
    if (!folder) {
        output.Error(FillIn(Tr("cannot open %1: %2"),
                            {options.outputFolder, DescribeSystemError(errno, DravikCatalog())}));
        return kExitNotOpened;
    }

    EntryChoice choice(options.patterns, options.apps);
    ExtractOptions engine = ReadingOptions();
    engine.keepExisting = options.keepExisting;
    engine.pathFilter = choice.Filter();

    ProgressBar bar(BackupFileSize(reading.backup),
                    !options.quiet && IsTerminal(fileno(output.ErrorStream())), output);
    ExtractReport report(bar, options, output);
    ExtractTotals totals;
    {
        // The bar follows the bytes read, also while the reader waits for them.
        std::optional<ProgressTicker> ticker;
        if (bar.Enabled()) {
            ticker.emplace(bar, [&backup] { return backup.BytesRead(); });
        }
        totals = backup.Extract(*folder, engine, report, reading.stop.Token());
    }
    bar.Clear();
    // Failures, so -q prints them too.
    for (const UnmadeFolder& unmade : totals.unmadeFolders) {
        output.Error(DescribeUnmadeFolder(unmade, DravikCatalog()));
    }
    if (!options.quiet) {
        // The count is no complaint: it stands without the program's name.
        const std::string count = std::to_string(totals.written);
        const char* text = totals.written == 1 ? Tr("Extracted %1 file") : Tr("Extracted %1 files");
        output.ErrorStreamLine(FillIn(text, {count}));
    }
    const bool told = !options.quiet && (!totals.Whole() || totals.skipped > 0 ||
                                         totals.renamed > 0 || totals.kept > 0);
    return CloseRead(totals, choice, told ? DescribeTotals(totals, DravikCatalog()) : "", reading);
}
