#pragma once

// Writes a profile's figures: readable to standard output, and as one JSON
// object on a line of its own appended to a results file.

#include <string>

#include "ProfileRun.h"
#include "Summary.h"

void PrintReport(const ProfileRun& run, const Summary& summary, bool withTargets);
void AppendJsonLine(const std::string& file, const ProfileRun& run, const Summary& summary,
                    bool withTargets);
