#pragma once

// The extraction jobs running in this process. Each job has its own stop
// request (its window's Cancel button asks that one job to stop); the
// application stops them all and waits for them when its window closes;
// tests wait for the count to drop to zero.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace running_jobs_detail {

struct Registry {
    std::mutex mutex;
    std::vector<std::stop_source> sources;  // one per running job
};

inline Registry& Jobs() {
    static Registry registry;
    return registry;
}

}  // namespace running_jobs_detail

inline std::atomic<int>& RunningJobs() {
    static std::atomic<int> count{0};
    return count;
}

// Counts one job from construction (on the thread that starts it) to
// destruction (on the job's own thread), and holds its stop request.
class RunningJob {
public:
    explicit RunningJob(std::stop_source stop = std::stop_source()) : stop(std::move(stop)) {
        auto& jobs = running_jobs_detail::Jobs();
        const std::lock_guard lock(jobs.mutex);
        jobs.sources.push_back(this->stop);
        RunningJobs().fetch_add(1, std::memory_order_acq_rel);
    }
    ~RunningJob() {
        auto& jobs = running_jobs_detail::Jobs();
        const std::lock_guard lock(jobs.mutex);
        const auto mine = std::find(jobs.sources.begin(), jobs.sources.end(), stop);
        if (mine != jobs.sources.end()) {
            jobs.sources.erase(mine);
        }
        RunningJobs().fetch_sub(1, std::memory_order_acq_rel);
    }
    RunningJob(const RunningJob&) = delete;
    RunningJob& operator=(const RunningJob&) = delete;

    std::stop_token Token() const { return stop.get_token(); }

private:
    std::stop_source stop;
};

// Asks every running job to stop and returns once none is running; jobs
// started later run as usual. `serve` runs while waiting: the thread that
// jobs call on must keep answering them.
template <typename Serve>
void StopRunningJobs(Serve&& serve) {
    {
        auto& jobs = running_jobs_detail::Jobs();
        const std::lock_guard lock(jobs.mutex);
        for (std::stop_source& source : jobs.sources) {
            source.request_stop();
        }
    }
    while (RunningJobs().load(std::memory_order_acquire) > 0) {
        serve();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
