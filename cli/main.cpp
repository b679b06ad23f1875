// dravik: unpacks Android backup files from the command line.

#include <CLI/CLI.hpp>
#include <clocale>

#include "cli/ExitStatus.h"
#include "cli/ExtractCommand.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");

    CLI::App app{"Unpack Android backup files (.ab) into a folder of ordinary files.", "dravik"};
    app.require_subcommand(1);
    app.set_version_flag("--version", "1.0.0.1");

    ExtractOptions extract;
    CLI::App* extractCommand = app.add_subcommand("extract", "Unpack BACKUP into OUTDIR");
    extractCommand->add_option("--password-file", extract.passwordFile,
                               "Read the backup password from the first line of FILE")
        ->option_text("FILE");
    extractCommand->add_option("BACKUP", extract.backup, "The backup file")->required();
    extractCommand->add_option("OUTDIR", extract.outDir, "The folder to unpack into")->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& success) {
        return app.exit(success);
    } catch (const CLI::ParseError& error) {
        app.exit(error);
        return kExitUsage;
    }

    if (extractCommand->parsed()) {
        return RunExtract(extract);
    }
    return kExitUsage;
}
