#include "cli/Dravik.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <sstream>
#include <vector>

#include "cli/Command.h"
#include "cli/ExitStatus.h"
#include "cli/ExtractCommand.h"
#include "cli/Gettext.h"
#include "cli/HelpFormat.h"
#include "cli/InfoCommand.h"
#include "cli/ListCommand.h"
#include "cli/Output.h"
#include "cli/UsageError.h"
#include "dravik/Version.h"

int RunDravik(int argc, char** argv, const Output& output) {
    CLI::App dravik{Tr("Unpack Android backup files (.ab) into a folder of ordinary files."),
                    "dravik"};
    UseDravikHelp(dravik);
    dravik.require_subcommand(1);
    dravik.set_version_flag("--version", version::kVersion, Tr("Show the version and exit"))
        ->group(OptionsGroup());
    dravik.footer(GeneralFooter());
    // -v before the command means the same as after it.
    bool verbose = false;
    dravik.add_flag("-v,--verbose", verbose, Tr("Tell more on standard error"))
        ->group(OptionsGroup());

    std::vector<std::unique_ptr<Command>> commands;
    commands.push_back(std::make_unique<ExtractCommand>());
    commands.push_back(std::make_unique<ListCommand>());
    commands.push_back(std::make_unique<InfoCommand>());
    std::vector<std::string> names;
    std::vector<CLI::App*> subcommands;
    for (const auto& command : commands) {
        CLI::App& added = command->AddTo(dravik);
        added.group(Tr("Commands"));
        added.get_help_ptr()->group(OptionsGroup());
        names.push_back(added.get_name());
        subcommands.push_back(&added);
    }

    if (const std::optional<std::string> unknown = CommandNotKnown(argc, argv, names)) {
        return ReportUsageError(*unknown, "", output);
    }
    try {
        dravik.parse(argc, argv);
    } catch (const CLI::Success& success) {
        // Help and the version, through the console-aware writer.
        std::ostringstream out;
        std::ostringstream err;
        const int status = dravik.exit(success, out, err);
        output.Text(out.str());
        output.ErrorStreamText(err.str());
        return status;
    } catch (const CLI::ParseError& error) {
        std::string command;
        for (const CLI::App* sub : subcommands) {
            if (sub->parsed()) {
                command = sub->get_name();
            }
        }
        return ReportUsageError(DescribeParseError(error), command, output);
    }

    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (subcommands[i]->parsed()) {
            if (verbose) {
                commands[i]->BeVerbose();
            }
            return commands[i]->Run(output);
        }
    }
    return kExitUsage;
}
