#pragma once

// dravik info BACKUP...: what each backup's header says, one fact a line (or
// one JSON object a backup). Needs no password.

#include "cli/BackupCommand.h"
#include "engine/stream/BackupHeader.h"

class InfoCommand : public BackupCommand {
public:
    CLI::App& AddTo(CLI::App& dravik) override;

protected:
    std::vector<std::string> Backups() const override;
    bool ReadsHeaderOnly() const override;
    bool NotesHeader() const override;
    int HeaderStep(const std::string& backup, DescriptorStream& input,
                   const Output& output) override;
    int Step(ABExtractor& backup, const Reading& reading) override;

private:
    // What the header of the backup at `path` says, on standard output.
    void Show(const std::string& path, const BackupHeader& header, const Output& output);

    bool shown = false;  // a backup's facts were shown
};
