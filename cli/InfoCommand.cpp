#include "cli/InfoCommand.h"

#include <cstdio>
#include <memory>

#include "cli/BackupInput.h"
#include "cli/CommonOptions.h"
#include "cli/ExitStatus.h"
#include "cli/Gettext.h"
#include "cli/HelpFormat.h"
#include "cli/JsonLines.h"
#include "cli/OpenBackup.h"
#include "cli/Output.h"
#include "engine/EngineError.h"
#include "engine/TextCatalog.h"
#include "engine/archive/OutcomeText.h"
#include "engine/stream/BackupHeader.h"

namespace {

void PrintFacts(const BackupHeader& header, bool verbose) {
    const auto line = [](const char* text, const std::string& value) {
        WriteLine(stdout, FillIn(text, {value}));
    };
    if (header.wrapper) {
        line(Tr("wrapper: %1"), "MIUI BACKUP");
        if (!header.wrapper->package.empty()) {
            line(Tr("package: %1"), PrintableLine(header.wrapper->package));
        }
        if (!header.wrapper->name.empty()) {
            line(Tr("name: %1"), PrintableLine(header.wrapper->name));
        }
    }
    line(Tr("version: %1"), PrintableLine(std::string(1, header.version)));
    line(Tr("compressed: %1"), header.compressed ? Tr("yes") : Tr("no"));
    const std::string encryption = EncryptionName(header);
    line(Tr("encryption: %1"), encryption == "none" ? Tr("none") : encryption);
    if (header.rounds) {
        line(Tr("iterations: %1"), std::to_string(*header.rounds));
    }
    if (verbose && header.passwordAccepted) {
        line(Tr("key checksum: %1"), KeyChecksumName(header) == "raw"
                                         ? Tr("of the key's bytes as they are (before Android 4.4)")
                                         : Tr("of the key as UTF-8 text (Android 4.4 and later)"));
    }
}

// What the header of `path` says, or why it cannot be told (said on standard
// error).
std::optional<BackupHeader> Inspect(const std::string& path) {
    const std::unique_ptr<DescriptorStream> input = OpenBackupInput(path);
    if (!input) {
        return std::nullopt;
    }
    BackupHeader header;
    try {
        header = ReadBackupHeader(*input);
    } catch (const EngineError& error) {
        if (error.Code() == EngineErrc::NotABackup) {
            Fail(FillIn(Tr("%1 is not an Android backup"), {path}));
        } else {
            Fail(FillIn(Tr("cannot read %1: %2"),
                        {path, DescribeSystemError(input->Error(), DravikText())}));
        }
        return std::nullopt;
    }
    // The file ended before the encryption line: there is no header to tell.
    if (input->eof() && header.encryption.empty()) {
        Fail(FillIn(Tr("%1 ends inside its header"), {path}));
        return std::nullopt;
    }
    return header;
}

// The same, the backup opened with the password the command line gives, so
// that the password is checked (said on standard error when it fails).
std::optional<BackupHeader> Unlock(const std::string& path, const CommandOptions& options,
                                   int& status) {
    CommandOptions opening = options;
    opening.backup = path;
    opening.verbose = false;  // the facts go to standard output instead
    SignalStop stop;
    const std::optional<ABExtractor> backup = OpenForReading(opening, stop, status);
    if (!backup) {
        return std::nullopt;
    }
    return backup->Header();
}

}  // namespace

CLI::App& InfoCommand::AddTo(CLI::App& dravik) {
    CLI::App& command = *dravik.add_subcommand(
        "info", Tr("Show what each backup's header says, one fact a line; needs no password, "
                   "but checks one given with --password-file"));
    command.footer(InfoExitStatuses());
    command.add_option("BACKUP", options.backups, Tr("The backup files"))
        ->required()
        ->type_name("");
    command
        .add_flag("--json", options.json,
                  Tr("One JSON object a backup: path, version, compressed, encryption, rounds, "
                     "wrapper, and key_checksum once a password unlocked it"))
        ->group(OptionsGroup());
    AddPasswordFile(command, options);
    command
        .add_flag("-v,--verbose", options.verbose,
                  Tr("Also tell, once --password-file unlocked the backup, which text of the "
                     "master key its checksum was made from"))
        ->group(OptionsGroup());
    return command;
}

int InfoCommand::Run() {
    int status = kExitOk;
    const bool several = options.backups.size() > 1;
    bool first = true;
    for (const std::string& path : options.backups) {
        std::fflush(stdout);
        int opened = kExitOk;
        const std::optional<BackupHeader> header =
            options.passwordFile ? Unlock(path, options, opened) : Inspect(path);
        if (!header && opened > 128) {
            return opened;  // a signal stopped the run
        }
        if (!header) {
            status = opened == kExitUsage ? kExitUsage : kExitNotOpened;
            continue;
        }
        if (options.json) {
            WriteLine(stdout, BackupJson(path, *header));
            continue;
        }
        if (several) {
            WriteLine(stdout, (first ? "" : "\n") + path + ":");
        }
        first = false;
        PrintFacts(*header, options.verbose);
    }
    std::fflush(stdout);
    return status;
}
