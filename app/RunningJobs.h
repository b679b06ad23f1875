#pragma once

// The extraction jobs running in this process: how many, and the stop
// request they all follow. The application stops them and waits for them
// when its window closes; tests wait for the count to drop to zero.

#include <atomic>
#include <chrono>
#include <stop_token>
#include <thread>

inline std::atomic<int>& RunningJobs() {
    static std::atomic<int> count{0};
    return count;
}

inline std::stop_source& JobsStopSource() {
    static std::stop_source source;
    return source;
}

// Counts one job from construction (on the thread that starts it) to
// destruction (on the job's own thread).
class RunningJob {
public:
    RunningJob() { RunningJobs().fetch_add(1, std::memory_order_acq_rel); }
    ~RunningJob() { RunningJobs().fetch_sub(1, std::memory_order_acq_rel); }
    RunningJob(const RunningJob&) = delete;
    RunningJob& operator=(const RunningJob&) = delete;

    std::stop_token Token() const { return JobsStopSource().get_token(); }
};

// Asks every running job to stop and returns once none is running; jobs
// started later run as usual. `serve` runs while waiting: the thread that
// jobs call on must keep answering them.
template <typename Serve>
void StopRunningJobs(Serve&& serve) {
    JobsStopSource().request_stop();
    while (RunningJobs().load(std::memory_order_acquire) > 0) {
        serve();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    JobsStopSource() = std::stop_source();
}
