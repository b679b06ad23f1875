// dravik: unpacks Android backup files from the command line.

#include <CLI/CLI.hpp>

#include "cli/Commands.h"
#include "cli/ExitStatus.h"
#include "cli/Gettext.h"

namespace {

constexpr const char* kExitStatuses =
    "Exit status:\n"
    "  0   the archive was read to its end and every file was written\n"
    "  1   the backup opened, but an entry failed or was cut short, or the archive ended early\n"
    "  2   the backup could not be opened: missing or unreadable, not a backup, unsupported\n"
    "      encryption, no or wrong password, or no archive inside\n"
    "  64  usage error\n"
    "  130, 143  stopped by SIGINT or SIGTERM (what was done is reported first)";

constexpr const char* kPasswords =
    "An encrypted backup needs its password: the first line of --password-file FILE, or,\n"
    "on a terminal, typed at the prompt (three tries). The password is never shown.";

void AddReadingOptions(CLI::App& command, CommandOptions& options) {
    command
        .add_option("--password-file", options.passwordFile,
                    "Read the backup password from the first line of FILE")
        ->option_text("FILE");
    command.add_flag_callback(
        "--no-clone-separation", [&options] { options.separateClones = false; },
        "Write a second copy of the first app over the first instead of under clone/");
    command.add_flag("--directories", options.extractDirectories,
                     "Also create folders for directory entries, empty ones included");
    command.add_flag(
        "--verbose", options.verbose,
        "Also show the header's facts and where a cloned app begins, on standard error");
}

}  // namespace

int main(int argc, char** argv) {
    StartGettext();

    CLI::App app{"Unpack Android backup files (.ab) into a folder of ordinary files.", "dravik"};
    app.require_subcommand(1);
    app.set_version_flag("--version", "1.0.0.1");
    app.footer(std::string(kPasswords) + "\n\n" + kExitStatuses);

    CommandOptions options;

    CLI::App* extract = app.add_subcommand("extract", "Unpack BACKUP into OUTDIR");
    extract->footer(kExitStatuses);
    extract->add_option("BACKUP", options.backup, "The backup file")->required()->type_name("");
    extract->add_option("OUTDIR", options.outDir, "The folder to unpack into (created if missing)")
        ->required()
        ->type_name("");
    AddReadingOptions(*extract, options);
    extract->add_flag("-q,--quiet", options.quiet,
                      "Print nothing but errors: no entry lines, no count, no progress");

    CLI::App* list = app.add_subcommand(
        "list", "List the entries extract would write, each with its size; writes nothing");
    list->footer(kExitStatuses);
    list->add_option("BACKUP", options.backup, "The backup file")->required()->type_name("");
    AddReadingOptions(*list, options);

    CLI::App* info = app.add_subcommand(
        "info", "Show what the backup's header says, one fact a line; needs no password");
    info->footer(kExitStatuses);
    info->add_option("BACKUP", options.backup, "The backup file")->required()->type_name("");

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& success) {
        return app.exit(success);
    } catch (const CLI::ParseError& error) {
        app.exit(error);
        return kExitUsage;
    }

    if (extract->parsed()) {
        return RunExtract(options);
    }
    if (list->parsed()) {
        return RunList(options);
    }
    if (info->parsed()) {
        return RunInfo(options);
    }
    return kExitUsage;
}
