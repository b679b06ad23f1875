#include "cli/InfoCommand.h"

#include <optional>

#include "cli/CommonOptions.h"
#include "cli/ExitStatus.h"
#include "cli/Gettext.h"
#include "cli/HelpFormat.h"
#include "cli/JsonLines.h"
#include "cli/Output.h"
#include "engine/EngineError.h"
#include "engine/TextCatalog.h"
#include "engine/archive/OutcomeText.h"
#include "engine/stream/BackupHeader.h"
#include "platform/DescriptorStream.h"

namespace {

void PrintFacts(const BackupHeader& header, bool verbose, const Output& output) {
    const auto line = [&output](const char* text, const std::string& value) {
        output.Line(FillIn(text, {value}));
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

// What the header of `path`, read from `input`, says, or why it cannot be
// told (said on standard error).
std::optional<BackupHeader> Inspect(const std::string& path, DescriptorStream& input,
                                    const Output& output) {
    BackupHeader header;
    try {
        header = ReadBackupHeader(input);
    } catch (const EngineError& error) {
        if (error.Code() == EngineErrc::NotABackup) {
            output.Error(FillIn(Tr("%1 is not an Android backup"), {path}));
        } else {
            output.Error(FillIn(Tr("cannot read %1: %2"),
                                {path, DescribeSystemError(input.Error(), DravikCatalog())}));
        }
        return std::nullopt;
    }
    // The file ended before the encryption line: there is no header to tell.
    if (input.eof() && header.encryption.empty()) {
        output.Error(FillIn(Tr("%1 ends inside its header"), {path}));
        return std::nullopt;
    }
    return header;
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

std::vector<std::string> InfoCommand::Backups() const {
    return options.backups;
}

// Without a password nothing is opened: the header is read as it is.
bool InfoCommand::ReadsHeaderOnly() const {
    return !options.passwordFile;
}

// The facts go to standard output instead.
bool InfoCommand::NotesHeader() const {
    return false;
}

int InfoCommand::HeaderStep(const std::string& backup, DescriptorStream& input,
                            const Output& output) {
    const std::optional<BackupHeader> header = Inspect(backup, input, output);
    if (!header) {
        return kExitNotOpened;
    }
    Show(backup, *header, output);
    return kExitOk;
}

// Opened with the password the command line gives, so that it is checked.
int InfoCommand::Step(ABExtractor& backup, const Reading& reading) {
    Show(reading.backup, backup.Header(), reading.output);
    return kExitOk;
}

void InfoCommand::Show(const std::string& path, const BackupHeader& header, const Output& output) {
    if (options.json) {
        output.Line(BackupJson(path, header));
        return;
    }
    if (options.backups.size() > 1) {
        output.Line((shown ? "\n" : "") + path + ":");
    }
    shown = true;
    PrintFacts(header, options.verbose, output);
}
