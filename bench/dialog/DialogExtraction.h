#pragma once

// One extraction through the real dialog, timed as a user sees it: from the
// click on the extract button to the dialog's JobFinished, which comes after
// the job has appended the count line to the log.

#include <QString>

struct DialogExtraction {
    double seconds = 0;
    QString lastLogLine;
    QString warning;  // the text of any message box the dialog showed
};

// Fills the two fields of a new, shown dialog, clicks extract and runs the
// event loop until the job has ended.
DialogExtraction ExtractThroughDialog(const QString& backup, const QString& folder);
