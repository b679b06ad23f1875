#include "PtyRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "CommandRunner.h"

void ExecInChild(const std::vector<std::string>& argv,
                 const std::vector<std::string>& environment) {
    std::vector<char*> args = CStrings(argv);
    std::vector<char*> settings = CStrings(environment);
    execvpe(args[0], args.data(), settings.data());
    _exit(127);
}

PtyResult RunInPty(const std::vector<std::string>& argv, const std::vector<std::string>& answers,
                   const std::optional<std::string>& piped) {
    PtyResult result;
    const std::vector<std::string> environment = EnvironmentWith({});
    int pipeEnds[2] = {-1, -1};
    if (piped && pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return result;
    }
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) {
        return result;
    }
    if (pid == 0) {
        if (piped) {
            dup2(pipeEnds[0], STDIN_FILENO);
        }
        signal(SIGPIPE, SIG_DFL);
        ExecInChild(argv, environment);
    }
    std::thread feeder;
    if (piped) {
        close(pipeEnds[0]);
        signal(SIGPIPE, SIG_IGN);  // a program that stops reading gives EPIPE instead
        feeder = std::thread([bytes = *piped, fd = pipeEnds[1]] {
            for (std::size_t done = 0; done < bytes.size();) {
                const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n <= 0) {
                    break;
                }
                done += static_cast<std::size_t>(n);
            }
            close(fd);
        });
    }

    std::size_t answered = 0;
    std::size_t searchFrom = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        pollfd fd{master, POLLIN, 0};
        if (poll(&fd, 1, 100) > 0) {
            char buffer[4096];
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0 && errno != EINTR) {
                break;  // EIO: the program has gone and closed the terminal
            }
            if (n > 0) {
                result.screen.append(buffer, static_cast<std::size_t>(n));
            }
        }
        const std::size_t prompt = result.screen.find("Password: ", searchFrom);
        if (prompt != std::string::npos && answered < answers.size()) {
            const std::string line = answers[answered++] + "\n";
            (void)!write(master, line.data(), line.size());
            searchFrom = prompt + 1;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            break;
        }
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    if (feeder.joinable()) {
        feeder.join();
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}
