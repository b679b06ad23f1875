#pragma once

// The figures of one profile's run: medians of the contenders' times, the
// medians of dravik's per-round ratios (to the faster tar pipeline of that
// round and to inflate-only), dravik's peak memory and its limit, and each
// target with its verdict.

#include <cstdint>
#include <string>
#include <vector>

#include "ProfileRun.h"

struct TargetCheck {
    std::string name;
    double value = 0;
    double limit = 0;
    bool pass = false;
};

struct Summary {
    std::vector<double> medianSeconds;   // in AllContenders() order
    std::vector<double> ratioToBest;     // per round
    std::vector<double> ratioToInflate;  // per round
    double medianRatioToBest = 0;
    double medianRatioToInflate = 0;
    std::uint64_t peakRssBytes = 0;  // the largest over the rounds
    // The runner's own resident set when it forked dravik, the largest over
    // the rounds: a floor under what the peak can show (see ChildRun.h).
    std::uint64_t runnerRssAtForkBytes = 0;
    std::uint64_t memoryLimitBytes = 0;
    std::vector<TargetCheck> targets;
    bool outputsMatch = false;
};

Summary Summarize(const ProfileRun& run);
