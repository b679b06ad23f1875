#pragma once

// Exit statuses of the dravik command.
enum ExitStatus : int {
    kExitOk = 0,          // the archive was read to its end and every entry written
    kExitIncomplete = 1,  // the backup opened, but an entry failed or the archive ended early
    kExitNotOpened = 2,   // the backup could not be opened, or OUTDIR cannot be made or used
    kExitUsage = 64,      // bad command line
};
