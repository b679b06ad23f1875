#include "RunningCommand.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern char** environ;

namespace {

void CloseFd(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

}  // namespace

RunningCommand::RunningCommand(const std::vector<std::string>& argv) {
    int in[2], outPipe[2], errPipe[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0 ||
        pipe2(errPipe, O_CLOEXEC) != 0) {
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    // A session of its own, and SIGPIPE as the default whatever the test does with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> args = CStrings(argv);
    if (posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(in[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    if (pid > 0) {
        process = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    }
    input = in[1];
    outRead = outPipe[0];
    errRead = errPipe[0];
    // A program that stops reading must not end the test with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    collector = std::thread([this] { Collect(); });
}

RunningCommand::~RunningCommand() {
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    CloseFd(input);
    if (collector.joinable()) {
        collector.join();
    }
    CloseFd(outRead);
    CloseFd(errRead);
    CloseFd(process);
}

void RunningCommand::Collect() {
    pollfd fds[2] = {{outRead, POLLIN, 0}, {errRead, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char buffer[65536];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                fds[i].fd = -1;
                --open;
            } else {
                const std::lock_guard<std::mutex> lock(outputMutex);
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            }
            grew.notify_all();
        }
    }
    const std::lock_guard<std::mutex> lock(outputMutex);
    collected = true;
    grew.notify_all();
}

bool RunningCommand::Feed(const std::string& bytes) {
    std::size_t done = 0;
    while (input >= 0 && done < bytes.size()) {
        const ssize_t n = write(input, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;  // EPIPE: the program stopped reading
        }
        done += static_cast<std::size_t>(n);
    }
    return done == bytes.size();
}

void RunningCommand::CloseInput() {
    CloseFd(input);
}

void RunningCommand::Signal(int signal) {
    if (pid > 0) {
        kill(pid, signal);
    }
}

bool RunningCommand::WaitFor(const std::string& stream, const std::string& text,
                             std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(outputMutex);
    return grew.wait_for(lock, timeout, [&] {
        return stream.find(text) != std::string::npos || collected;
    }) && stream.find(text) != std::string::npos;
}

bool RunningCommand::WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
    return WaitFor(out, text, timeout);
}

bool RunningCommand::WaitForError(const std::string& text, std::chrono::milliseconds timeout) {
    return WaitFor(err, text, timeout);
}

CommandResult RunningCommand::Wait(std::chrono::seconds timeout, Input input) {
    CommandResult result;
    if (input == Input::Close) {
        CloseInput();
    }
    if (pid <= 0) {
        return result;
    }
    pollfd end{process, POLLIN, 0};
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(timeout);
    int ready = 0;
    do {
        ready = poll(&end, 1, static_cast<int>(milliseconds.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready != 1) {
        kill(pid, SIGKILL);  // still running when the time is up
    }
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    CloseInput();
    collector.join();
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const std::lock_guard<std::mutex> lock(outputMutex);
    result.out = out;
    result.err = err;
    return result;
}

CommandResult RunPiped(const std::vector<std::string>& argv, const std::string& bytes) {
    RunningCommand command(argv);
    // Fed in pieces of uneven size, so that the header is split across reads.
    constexpr std::size_t kPieces[] = {7, 100, 4096, 65536};
    std::size_t done = 0;
    for (int i = 0; done < bytes.size(); ++i) {
        const std::size_t piece = std::min(bytes.size() - done, kPieces[i % 4]);
        if (!command.Feed(bytes.substr(done, piece))) {
            break;
        }
        done += piece;
    }
    return command.Wait();
}
