#include "ChildRun.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace {

// This process's resident set, from /proc; 0 when it cannot be read.
std::uint64_t OwnResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t sizePages = 0;
    std::uint64_t residentPages = 0;
    if (!(statm >> sizePages >> residentPages)) {
        return 0;
    }
    return residentPages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace

std::string ChildResult::Describe() const {
    return exitCode >= 0 ? "exit status " + std::to_string(exitCode) : "killed by a signal";
}

ChildResult RunChild(const std::vector<std::string>& argv) {
    // Everything the child needs is made before fork: after it, the child only
    // makes system calls.
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devNull < 0) {
        throw std::runtime_error(std::string("cannot open /dev/null: ") + std::strerror(errno));
    }

    malloc_trim(0);
    const std::uint64_t callerRss = OwnResidentBytes();

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(devNull, STDOUT_FILENO);
        execv(args[0], args.data());
        _exit(127);
    }
    close(devNull);
    if (pid < 0) {
        throw std::runtime_error(std::string("fork failed: ") + std::strerror(errno));
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error(std::string("wait4 failed: ") + std::strerror(errno));
        }
    }
    const auto end = std::chrono::steady_clock::now();

    ChildResult result;
    result.seconds = std::chrono::duration<double>(end - start).count();
    result.peakRssBytes = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;  // KiB on Linux
    result.callerRssAtForkBytes = callerRss;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
