#pragma once

// The extract command and its job.
//
//   OnExtract   on the user-interface thread: empties the log, checks the
//               two fields (asking whether to create a missing output
//               folder), tells the window that a job starts and starts the
//               job on a thread of its own
//   the job     on its own thread: opens the backup (asking for its password
//               when it is encrypted), creates the output folder if it was
//               missing, unpacks the backup with one line per file written
//               and one per entry not written, with the reason, through the
//               job's log (JobLog.h; the lines of entries not written are
//               never trimmed from the pane), stores its progress for the window to draw, and ends
//               with the folders that could not be made, the count line,
//               what could not be written and why the run ended early, and
//               JobEnded with the summary for the status; it stops when its
//               window or the application asks it to
//
// Both work against JobWindow only, so they build and run without a window.

#include <memory>

#include "app/JobWindow.h"

// The extract button's handler, on the user-interface thread. Checks the
// two fields with their messages, each naming the path it is about; asks
// whether to create a missing output folder (with its parents; without
// asking when `askToCreate` is false, as for a folder named on the command
// line), which the job creates once the backup has opened; when all is
// well, tells the window that a job starts (so that a second click cannot
// start a second one) and starts it.
void OnExtract(const std::shared_ptr<JobWindow>& window, bool askToCreate = true);
