#pragma once

// The extraction jobs running in this process, each on a thread the
// registry owns. Each job has its own stop request (its window's Cancel
// button asks that one job to stop); the application stops them all and
// waits for them when its window closes; tests wait for them to end.
//
//   StartJob            runs a job's body on a thread of its own
//   RunningJobCount     how many have not ended yet
//   WaitForRunningJobs  waits, for a bounded time, until none is running
//   StopRunningJobs     asks every job to stop and waits for all of them
//
// A job counts as running until its thread has nothing left to do: the body
// has returned and everything it held (its window, its status) is released.
// Every thread is joined once its job has ended, so no job thread is left
// running while the process tears down what the thread still uses.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

namespace running_jobs_detail {

struct Job {
    std::stop_source stop;
    std::thread thread;
    bool ended = false;
};

class Registry {
public:
    ~Registry() {
        // Only a job nobody waited for is still here: it ends with the process.
        for (Job& job : jobs) {
            if (job.thread.joinable()) {
                job.thread.detach();
            }
        }
    }

    void Start(std::stop_source stop, std::function<void()> body) {
        Reap();
        const std::lock_guard lock(mutex);
        Job& job = jobs.emplace_back();
        job.stop = std::move(stop);
        try {
            job.thread = std::thread([this, &job, body = std::move(body)]() mutable {
                try {
                    // Released before the job counts as ended.
                    const std::function<void()> run = std::move(body);
                    run();
                } catch (...) {
                    // A job tells its own failures; this one still ends.
                }
                const std::lock_guard ending(mutex);
                job.ended = true;
                changed.notify_all();
            });
        } catch (...) {
            jobs.pop_back();
            throw;
        }
    }

    std::size_t Running() {
        const std::lock_guard lock(mutex);
        return static_cast<std::size_t>(
            std::count_if(jobs.begin(), jobs.end(), [](const Job& job) { return !job.ended; }));
    }

    bool WaitForAll(std::chrono::milliseconds timeout) {
        bool none = false;
        {
            std::unique_lock lock(mutex);
            none = changed.wait_for(lock, timeout, [this] {
                return std::all_of(jobs.begin(), jobs.end(),
                                   [](const Job& job) { return job.ended; });
            });
        }
        Reap();
        return none;
    }

    void RequestStopAll() {
        const std::lock_guard lock(mutex);
        for (Job& job : jobs) {
            job.stop.request_stop();
        }
    }

private:
    // Joins the threads of the jobs that have ended (outside the lock: a
    // thread takes it once more on its way out).
    void Reap() {
        std::vector<std::thread> ended;
        {
            const std::lock_guard lock(mutex);
            for (auto job = jobs.begin(); job != jobs.end();) {
                if (job->ended) {
                    ended.push_back(std::move(job->thread));
                    job = jobs.erase(job);
                } else {
                    ++job;
                }
            }
        }
        for (std::thread& thread : ended) {
            thread.join();
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::list<Job> jobs;  // a job's thread refers to its element
};

inline Registry& Jobs() {
    static Registry registry;
    return registry;
}

}  // namespace running_jobs_detail

// Runs `body` on a new thread, counted as running until it has returned and
// released what it holds; `stop` is the request StopRunningJobs makes.
// Throws std::system_error when no thread can be started.
inline void StartJob(std::stop_source stop, std::function<void()> body) {
    running_jobs_detail::Jobs().Start(std::move(stop), std::move(body));
}

inline std::size_t RunningJobCount() {
    return running_jobs_detail::Jobs().Running();
}

// Waits at most `timeout` for every job started so far to end; true when
// none is running any more.
inline bool WaitForRunningJobs(std::chrono::milliseconds timeout) {
    return running_jobs_detail::Jobs().WaitForAll(timeout);
}

// Asks every running job to stop and returns once none is running; jobs
// started later run as usual. `serve` runs between short waits: the thread
// that jobs call on must keep answering them.
template <typename Serve>
void StopRunningJobs(Serve&& serve) {
    running_jobs_detail::Jobs().RequestStopAll();
    while (!WaitForRunningJobs(std::chrono::milliseconds(5))) {
        serve();
    }
}
