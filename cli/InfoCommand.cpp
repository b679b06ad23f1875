// dravik info: what a backup's header says, one fact a line. Needs no
// password.

#include <cstdio>
#include <cstring>
#include <memory>

#include "cli/BackupInput.h"
#include "cli/Commands.h"
#include "cli/ExitStatus.h"
#include "cli/OpenBackup.h"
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

}  // namespace

int RunInfo(const CommandOptions& options) {
    const std::unique_ptr<DescriptorStream> input = OpenBackupInput(options.backup);
    if (!input) {
        return kExitNotOpened;
    }
    const BackupInfo info = InspectBackup(*input);
    if (input->bad()) {
        Fail("cannot read " + options.backup + ": " + std::strerror(input->Error()));
        return kExitNotOpened;
    }
    if (!info.fields.isBackup) {
        Fail(options.backup + " is not an Android backup");
        return kExitNotOpened;
    }
    if (info.fields.wrapped) {
        std::printf("wrapper: MIUI BACKUP\n");
    }
    std::printf("version: %s\n", Printable(std::string(1, info.fields.version)).c_str());
    std::printf("compressed: %s\n", info.fields.compressed ? "yes" : "no");
    const std::string encryption = info.fields.Aes256()        ? "AES-256"
                                   : info.fields.Unencrypted() ? "none"
                                                               : Printable(info.fields.encryption);
    std::printf("encryption: %s\n", encryption.c_str());
    if (info.rounds) {
        std::printf("iterations: %ld\n", *info.rounds);
    }
    return kExitOk;
}
