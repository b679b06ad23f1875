#pragma once

// English words for what became of entries and of a whole run, for the
// front ends' logs and messages. The engine itself prints nothing.

#include <string>

#include "engine/archive/EntryOutcome.h"
#include "engine/archive/ExtractTotals.h"

// The line for an entry that was not written as it was named (failed, cut
// short, skipped, renamed); empty for one written as named, and for folder
// entries skipped because folders were not asked for.
std::string DescribeOutcome(const EntryOutcome& outcome);

// "5 written (1 under another name), 1 failed, 2 skipped".
std::string DescribeTotals(const ExtractTotals& totals);

// Why the run ended before the end of the archive; empty when it did not.
std::string DescribeEnd(const ExtractTotals& totals, const std::string& backup);
