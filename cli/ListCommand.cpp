#include "cli/ListCommand.h"

#include <cstdio>

#include "cli/AppTally.h"
#include "cli/CommonOptions.h"
#include "cli/EntryChoice.h"
#include "cli/ExitStatus.h"
#include "cli/Gettext.h"
#include "cli/HelpFormat.h"
#include "cli/JsonLines.h"
#include "cli/OpenBackup.h"
#include "cli/OpenFailure.h"
#include "cli/Output.h"
#include "engine/TextCatalog.h"
#include "engine/archive/OutcomeText.h"

namespace {

class ListReport : public ExtractSink {
public:
    explicit ListReport(const CommandOptions& options) : options(options) {}

    void EntryStarting(const EntryInfo& entry) override {
        if (options.listApps) {
            if (entry.type == EntryType::File || entry.type == EntryType::HardLink) {
                tally.Add(entry.path.Utf8(), entry.size);
            }
        } else if (options.json) {
            WriteLine(stdout, EntryJson(entry));
        } else {
            WriteLine(stdout, entry.path.Utf8() + "\t" + std::to_string(entry.size));
        }
    }
    void EntryEnded(const EntryOutcome& outcome) override {
        if (outcome.kind != OutcomeKind::Skipped || outcome.skip == SkipReason::Filtered) {
            return;
        }
        if (const std::string line = DescribeOutcome(outcome, DravikText()); !line.empty()) {
            std::fflush(stdout);
            Fail(line);
        }
    }
    void CloneFound(const FPath& manifest) override {
        if (options.verbose) {
            std::fflush(stdout);
            Fail(FillIn(Tr("a second copy of an app begins at %1: it and everything after it go "
                           "under clone/"),
                        {manifest.Utf8()}));
        }
    }

    const AppTally& Tally() const { return tally; }

private:
    const CommandOptions& options;
    AppTally tally;
};

}  // namespace

CLI::App& ListCommand::AddTo(CLI::App& dravik) {
    CLI::App& command = *dravik.add_subcommand(
        "list", Tr("List the entries extract would write, each with its size; writes nothing"));
    command.footer(ListExitStatuses());
    AddBackup(command, options);
    AddChoice(command, options);
    AddReading(command, options);
    command
        .add_flag("--apps", options.listApps,
                  Tr("Instead of the entries, each app's files and bytes (a clone on a line of "
                     "its own), and the shared storage's"))
        ->group(OptionsGroup());
    command
        .add_flag("--json", options.json,
                  Tr("One JSON object a line: path, name, type, size, mtime, modified, app, "
                     "clone"))
        ->group(OptionsGroup());
    // Accepted as before, but no longer offered: folders are extract's matter.
    command.add_flag("--directories", options.extractDirectories)->group("");
    AddVerbose(command, options);
    return command;
}

int ListCommand::Run() {
    SignalStop stop;
    int status = kExitOk;
    std::optional<ABExtractor> backup = OpenForReading(options, stop, status);
    if (!backup) {
        return status;
    }
    EntryChoice choice(options.patterns, options.apps);
    ExtractOptions engine = ReadingOptions(options);
    engine.pathFilter = choice.Filter();

    ListReport report(options);
    ExtractTotals totals;
    try {
        totals = backup->List(engine, report, stop.Token());
    } catch (const EngineError& error) {
        std::fflush(stdout);
        Fail(DescribeOpenFailure(error, options.backup));
        return stop.Signal() != 0 ? 128 + stop.Signal() : kExitNotOpened;
    }
    for (const std::string& line : report.Tally().Lines(options.json)) {
        WriteLine(stdout, line);
    }
    std::fflush(stdout);
    if (options.verbose && totals.filtered > 0) {
        Fail(FillIn(Tr("%1 entries not chosen were left out"), {std::to_string(totals.filtered)}));
    }
    const std::string end = DescribeEnd(totals, options.backup, DravikText());
    if (!end.empty()) {
        Fail(end);
    }
    for (const std::string& note : {DescribeAfterEndMarker(totals, options.backup, DravikText()),
                                    DescribeTrailing(totals, options.backup, DravikText())}) {
        if (!note.empty()) {
            Fail(note);
        }
    }
    if (stop.Signal() != 0) {
        return 128 + stop.Signal();
    }
    if (!end.empty()) {
        return kExitIncomplete;
    }
    bool unmatched = false;
    for (const std::string& line : choice.DescribeUnmatched()) {
        Fail(line);
        unmatched = true;
    }
    return unmatched ? kExitIncomplete : kExitOk;
}
