#include "cli/ListCommand.h"

#include "cli/AppTally.h"
#include "cli/CommonOptions.h"
#include "cli/EntryChoice.h"
#include "cli/Gettext.h"
#include "cli/HelpFormat.h"
#include "cli/JsonLines.h"
#include "cli/Output.h"
#include "engine/TextCatalog.h"
#include "engine/archive/OutcomeText.h"

namespace {

class ListReport : public ExtractSink {
public:
    ListReport(const CommandOptions& options, const Output& output)
        : options(options), output(output) {}

    void EntryStarting(const EntryInfo& entry) override {
        if (options.listApps) {
            if (entry.type == EntryType::File || entry.type == EntryType::HardLink) {
                tally.Add(entry.path.Utf8(), entry.size);
            }
        } else if (options.json) {
            output.Line(EntryJson(entry));
        } else {
            output.Line(entry.path.Utf8() + "\t" + std::to_string(entry.size));
        }
    }
    void EntryEnded(const EntryOutcome& outcome) override {
        if (outcome.kind != OutcomeKind::Skipped || outcome.skip == SkipReason::Filtered) {
            return;
        }
        if (const std::string line = DescribeOutcome(outcome, DravikCatalog()); !line.empty()) {
            output.Note(line);
        }
    }
    void CloneFound(const FPath& manifest) override {
        if (options.verbose) {
            output.Note(DescribeCloneStart(manifest));
        }
    }

    const AppTally& Tally() const { return tally; }

private:
    const CommandOptions& options;
    const Output& output;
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
    command.add_flag("--directories", options.extractFolders)->group("");
    AddVerbose(command, options);
    return command;
}

int ListCommand::Step(ABExtractor& backup, const Reading& reading) {
    EntryChoice choice(options.patterns, options.apps);
    ExtractOptions engine = ReadingOptions();
    engine.pathFilter = choice.Filter();

    ListReport report(options, reading.output);
    const ExtractTotals totals = backup.List(engine, report, reading.stop.Token());
    for (const std::string& line : report.Tally().Lines(options.json)) {
        reading.output.Line(line);
    }
    return CloseRead(totals, choice, "", reading);
}
