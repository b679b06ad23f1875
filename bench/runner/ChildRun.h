#pragma once

// Runs one program to its end and measures it: wall time on the monotonic
// clock from just before fork to just after wait4, and the peak resident set
// that wait4 reports (the largest of the child and the children it waited
// for). The child's standard output goes to /dev/null; standard error stays.
//
// Linux keeps a process's peak across exec, so the peak also covers the
// forked copy of the caller between fork and exec, whose resident set is the
// caller's at the time of the fork. Freed heap is given back to the system
// before each fork to keep that small, and the caller's resident set at the
// fork is reported, so that a peak no larger than it can be recognised as
// saying nothing about the program.

#include <cstdint>
#include <string>
#include <vector>

struct ChildResult {
    double seconds = 0;
    std::uint64_t peakRssBytes = 0;
    std::uint64_t callerRssAtForkBytes = 0;
    int exitCode = -1;  // -1 when it did not exit normally
    std::string Describe() const;
};

ChildResult RunChild(const std::vector<std::string>& argv);
