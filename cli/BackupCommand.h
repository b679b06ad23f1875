#pragma once

// BackupCommand: a command over backups (extract, list, info, and those to
// come). It does once what each of them needs, and leaves the command its
// own step:
//
//   - the backups: BACKUP (a file, a pipe, "-": see BackupInput.h), or
//     several one after the other;
//   - the password: --password-file FILE or -, else the terminal's prompt
//     (see Passwords.h), and a note when the key takes long to derive;
//   - SIGINT and SIGTERM, which stop the run cleanly (see SignalStop.h);
//   - why a backup could not be opened, in one line, and every EngineError
//     turned into the exit status (see ExitStatus.h);
//   - the closing lines of a read of the archive (CloseRead).
//
// A command over one backup implements Step:
//
//   int Step(ABExtractor& backup, const Reading& reading) override {
//       ExtractTotals totals = backup.List(ReadingOptions(), sink, reading.stop.Token());
//       return CloseRead(totals, choice, "", reading);
//   }

#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/EntryChoice.h"
#include "cli/Output.h"
#include "cli/SignalStop.h"
#include "engine/archive/ABExtractor.h"
#include "engine/archive/ExtractOptions.h"
#include "engine/archive/ExtractTotals.h"
#include "paths/FPath.h"
#include "platform/DescriptorStream.h"

// What -v of extract and list notes where a second copy of an app begins.
std::string DescribeCloneStart(const FPath& manifest);

class BackupCommand : public Command {
public:
    // Each backup in turn: opened, then the step. The status is the last
    // backup's that failed (0 when none did); a signal ends the run at once,
    // with 128 + the signal.
    int Run(const Output& output) final;

protected:
    // What a step works with besides the backup.
    struct Reading {
        const std::string& backup;  // as the command line names it
        const SignalStop& stop;     // Token() for the engine, Signal() once it returns
        const Output& output;
    };

    // The command's own step over the opened backup; its exit status. An
    // EngineError it lets out is told as a failed open is, and ends the run
    // with status 2 (128 + the signal after a stop).
    virtual int Step(ABExtractor& backup, const Reading& reading) = 0;

    // The backups the command reads: BACKUP, unless it names several.
    virtual std::vector<std::string> Backups() const { return {options.backup}; }

    // Whether only a backup's header is read: then no password is asked, no
    // signal taken, and HeaderStep runs on the backup's stream instead of
    // Step (info without --password-file).
    virtual bool ReadsHeaderOnly() const { return false; }
    virtual int HeaderStep(const std::string& backup, DescriptorStream& input,
                           const Output& output);

    // Whether the header's facts are noted on standard error once a backup
    // opens (-v of extract and list).
    virtual bool NotesHeader() const { return options.verbose; }

    // The engine's options as the command line gives them.
    ExtractOptions ReadingOptions() const;

    // The lines that close a read of the archive, on standard error: the
    // entries left out (-v), `totalsLine` (when not empty), why the archive
    // ended early, what came after it (not with -q), and, once the whole
    // archive was read, what was asked for and not found. Returns the exit
    // status: 128 + the signal after a stop, 1 when the archive ended early,
    // an entry was not written or something asked for was not found, else 0.
    int CloseRead(const ExtractTotals& totals, const EntryChoice& choice,
                  const std::string& totalsLine, const Reading& reading) const;

private:
    int OpenAndStep(const std::string& backup, const Output& output);
    int ReadHeader(const std::string& backup, const Output& output);
};
