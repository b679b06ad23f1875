#include "cli/CommonOptions.h"

#include "cli/Gettext.h"
#include "cli/HelpFormat.h"

void AddBackup(CLI::App& command, CommandOptions& options) {
    command.add_option("BACKUP", options.backup, Tr("The backup file"))->required()->type_name("");
}

void AddPasswordFile(CLI::App& command, CommandOptions& options) {
    command
        .add_option("--password-file", options.passwordFile,
                    Tr("Read the backup password from the first line of FILE (-: standard input)"))
        ->option_text("FILE")
        ->group(OptionsGroup());
}

void AddReading(CLI::App& command, CommandOptions& options) {
    AddPasswordFile(command, options);
    command
        .add_flag_callback(
            "--no-clone-separation", [&options] { options.separateClones = false; },
            Tr("Write a second copy of an app over the first instead of under clone/"))
        ->group(OptionsGroup());
}

void AddChoice(CLI::App& command, CommandOptions& options) {
    command
        .add_option("PATTERN", options.patterns,
                    Tr("Only entries whose output path matches a shell pattern (* ? [...]);\n"
                       "a folder's name takes everything under it"))
        ->type_name("");
    command
        .add_option("--app", options.apps,
                    Tr("Only the data of the app PACKAGE (its clone's included); repeatable"))
        ->option_text("PACKAGE")
        ->allow_extra_args(false)
        ->group(OptionsGroup());
}

void AddVerbose(CLI::App& command, CommandOptions& options) {
    command
        .add_flag("-v,--verbose", options.verbose,
                  Tr("Also tell the header's facts and where a cloned app begins, on standard "
                     "error"))
        ->group(OptionsGroup());
}
