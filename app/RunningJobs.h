#pragma once

// How many extraction jobs are running in this process. The application
// looks at it when its window closes; tests wait for it to drop to zero.

#include <atomic>

inline std::atomic<int>& RunningJobs() {
    static std::atomic<int> count{0};
    return count;
}

// Counts one job from construction (on the thread that starts it) to
// destruction (on the job's own thread).
class RunningJob {
public:
    RunningJob() { RunningJobs().fetch_add(1, std::memory_order_acq_rel); }
    ~RunningJob() { RunningJobs().fetch_sub(1, std::memory_order_acq_rel); }
    RunningJob(const RunningJob&) = delete;
    RunningJob& operator=(const RunningJob&) = delete;
};
