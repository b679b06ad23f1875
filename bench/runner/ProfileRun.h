#pragma once

// One profile's benchmark: the rounds, each running every contender once in
// the same order into a fresh output folder, and the check of dravik's output
// against the GNU tar pipeline's in the first round.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "BlockProbe.h"
#include "ChildRun.h"
#include "Contenders.h"
#include "TreeCompare.h"

struct RunSettings {
    std::string profile;
    std::string backup;
    std::string dravik;
    std::filesystem::path workFolder;  // output folders go here
    int rounds = 5;
};

struct ProfileRun {
    RunSettings settings;
    PayloadFacts payload;
    // results[round][contender], contenders in AllContenders() order.
    std::vector<std::vector<ChildResult>> results;
    std::optional<TreeComparison> check;
    std::vector<std::string> failures;  // contenders that did not exit with 0
};

// Runs the rounds, printing one line per round as it ends.
ProfileRun RunProfile(const RunSettings& settings);
