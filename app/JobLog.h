#pragma once

// The log of one job, apart from the lines the job appends itself:
//
//   JobLog     the extraction's sink: one line per file written (or the line
//              saying under which name, or what the archive warned of) and
//              a kept line per entry not written, with the reason, into the
//              job's LogBuffer; the progress figures into its status
//   EndOfRun   the lines that close the log of a run, and the summary for
//              the status beside the bar

#include <cstdint>
#include <string>
#include <vector>

#include "app/JobWindow.h"
#include "engine/TextCatalog.h"
#include "engine/archive/ExtractSink.h"

// An entry not written because a folder on its path could not be made is
// told once for that folder, at the end (EndOfRun).
class JobLog : public ExtractSink {
public:
    JobLog(JobStatus& status, const TextCatalog& catalog) : status(status), catalog(catalog) {}

    void EntryEnded(const EntryOutcome& outcome) override;
    void CloneFound(const FPath& manifest) override;
    void Progress(std::int64_t backupBytes, const ExtractTotals& sofar) override;

private:
    JobStatus& status;
    const TextCatalog& catalog;
};

struct RunEnding {
    std::vector<std::string> lines;
    JobSummary summary;
};

// The closing lines: one per folder that could not be made, the count line,
// how many entries could not be written, and why the run ended early. The
// status: the count alone for a run that wrote everything; otherwise how
// many were written and how many could not be, or that the backup ended
// early.
RunEnding EndOfRun(const ExtractTotals& totals, const std::string& backup,
                   const TextCatalog& catalog);
