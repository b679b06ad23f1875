#include "cli/InfoCommand.h"

#include "cli/CommonOptions.h"
#include "cli/ExitStatus.h"
#include "cli/Gettext.h"
#include "cli/HelpFormat.h"
#include "cli/JsonLines.h"
#include "cli/Output.h"
#include "engine/TextCatalog.h"
#include "engine/archive/OutcomeText.h"
#include "engine/stream/BackupInfo.h"

namespace {

// A header line as text for the terminal: up to its carriage return, with
// anything unprintable shown as "?".
std::string Printable(const std::string& line) {
    std::string text;
    for (const char c : line) {
        if (c == '\r') {
            break;
        }
        text.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c);
    }
    return text;
}

// The app a MIUI wrapper names.
std::optional<BackupFacts::Wrapper> WrapperOf(const HeaderFields& fields) {
    if (!fields.wrapper) {
        return std::nullopt;
    }
    return BackupFacts::Wrapper{fields.wrapper->package, fields.wrapper->name};
}

BackupFacts FactsOf(const std::string& path, const BackupInfo& info) {
    BackupFacts facts;
    facts.path = path;
    facts.version = Printable(std::string(1, info.fields.version));
    facts.compressed = info.fields.compressed;
    facts.encryption = info.fields.Aes256()        ? "AES-256"
                       : info.fields.Unencrypted() ? "none"
                                                   : Printable(info.fields.encryption);
    facts.rounds = info.rounds;
    facts.wrapper = WrapperOf(info.fields);
    return facts;
}

// The facts an opened backup's header gives, with what the password found.
BackupFacts FactsOf(const std::string& path, const BackupHeader& header) {
    BackupFacts facts;
    facts.path = path;
    facts.version = Printable(std::string(1, header.version));
    facts.compressed = header.compressed;
    facts.encryption = header.encrypted ? "AES-256" : "none";
    facts.rounds = header.rounds;
    if (header.wrapper) {
        facts.wrapper = BackupFacts::Wrapper{header.wrapper->package, header.wrapper->name};
    }
    if (header.passwordAccepted) {
        facts.keyChecksum = header.checksumForm == ChecksumForm::Raw ? "raw" : "utf8";
    }
    return facts;
}

void PrintFacts(const BackupFacts& facts, bool verbose, const Output& output) {
    const auto line = [&output](const char* text, const std::string& value) {
        output.Line(FillIn(text, {value}));
    };
    if (facts.wrapper) {
        line(Tr("wrapper: %1"), "MIUI BACKUP");
        if (!facts.wrapper->package.empty()) {
            line(Tr("package: %1"), Printable(facts.wrapper->package));
        }
        if (!facts.wrapper->name.empty()) {
            line(Tr("name: %1"), Printable(facts.wrapper->name));
        }
    }
    line(Tr("version: %1"), facts.version);
    line(Tr("compressed: %1"), facts.compressed ? Tr("yes") : Tr("no"));
    line(Tr("encryption: %1"), facts.encryption == "none" ? Tr("none") : facts.encryption);
    if (facts.rounds) {
        line(Tr("iterations: %1"), std::to_string(*facts.rounds));
    }
    if (verbose && facts.keyChecksum) {
        line(Tr("key checksum: %1"), *facts.keyChecksum == "raw"
                                         ? Tr("of the key's bytes as they are (before Android 4.4)")
                                         : Tr("of the key as UTF-8 text (Android 4.4 and later)"));
    }
}

// What the header of `path`, read from `input`, says, or why it cannot be
// told (said on standard error).
std::optional<BackupFacts> Inspect(const std::string& path, DescriptorStream& input,
                                   const Output& output) {
    const BackupInfo info = InspectBackup(input);
    if (input.bad()) {
        output.Error(FillIn(Tr("cannot read %1: %2"),
                            {path, DescribeSystemError(input.Error(), DravikCatalog())}));
        return std::nullopt;
    }
    if (!info.fields.isBackup) {
        output.Error(FillIn(Tr("%1 is not an Android backup"), {path}));
        return std::nullopt;
    }
    // The file ended before the encryption line: there is no header to tell.
    if (input.eof() && info.fields.encryption.empty()) {
        output.Error(FillIn(Tr("%1 ends inside its header"), {path}));
        return std::nullopt;
    }
    return FactsOf(path, info);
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
    const std::optional<BackupFacts> facts = Inspect(backup, input, output);
    if (!facts) {
        return kExitNotOpened;
    }
    Show(*facts, output);
    return kExitOk;
}

// Opened with the password the command line gives, so that it is checked.
int InfoCommand::Step(ABExtractor& backup, const Reading& reading) {
    Show(FactsOf(reading.backup, backup.Header()), reading.output);
    return kExitOk;
}

void InfoCommand::Show(const BackupFacts& facts, const Output& output) {
    if (options.json) {
        output.Line(BackupJson(facts));
        return;
    }
    if (options.backups.size() > 1) {
        output.Line((shown ? "\n" : "") + facts.path + ":");
    }
    shown = true;
    PrintFacts(facts, options.verbose, output);
}
