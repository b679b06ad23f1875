/*
 * Runs a program with given input and environment and collects its output, error text and exit
 * status. RunCommand creates three pipes, spawns the child on them, sends the input, then reads
 * both outputs until they close and only then waits for the child. The child's environment comes
 * from EnvironmentWith.
 */
#include "CommandRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace {

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        // Close-on-exec leaves the child only its copies at 0, 1 and 2. If it inherited the write
        // end of its own input, it would never see the end of it.
        if (pipe2(fds, O_CLOEXEC) == 0) {
            read = fds[0];
            write = fds[1];
        }
    }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    void CloseRead() {
        if (read >= 0) {
            close(read);
            read = -1;
        }
    }
    void CloseWrite() {
        if (write >= 0) {
            close(write);
            write = -1;
        }
    }
};

}  // namespace

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& changes) {
    // English unless asked otherwise, whatever the machine's language.
    std::vector<std::string> settings{"LANGUAGE=", "LC_ALL=C.UTF-8", "LC_MESSAGES=", "LANG="};
    // The caller's changes come after the defaults, so they win in the loop below.
    settings.insert(settings.end(), changes.begin(), changes.end());
    const auto nameOf = [](const std::string& setting) {
        return setting.substr(0, setting.find('='));
    };
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string setting = *variable;
        bool replaced = false;
        for (const std::string& change : settings) {
            replaced = replaced || nameOf(change) == nameOf(setting);
        }
        if (!replaced) {
            environment.push_back(setting);
        }
    }
    for (const std::string& change : settings) {
        // Drops an earlier setting of the same name: "LANG=" followed by "LANG=de_DE.UTF-8" leaves
        // only the second.
        std::erase_if(environment, [&](const std::string& setting) {
            return nameOf(setting) == nameOf(change);
        });
        environment.push_back(change);
    }
    return environment;
}

CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& input,
                         const std::vector<std::string>& changes) {
    Pipe in, out, err;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.read, 0);
    posix_spawn_file_actions_adddup2(&actions, out.write, 1);
    posix_spawn_file_actions_adddup2(&actions, err.write, 2);

    std::vector<char*> args = CStrings(argv);

    CommandResult result;
    pid_t pid = -1;
    const std::vector<std::string> environment = EnvironmentWith(changes);
    std::vector<char*> settings = CStrings(environment);
    // A session of its own: no controlling terminal to ask for a password,
    // whatever terminal the tests run from.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    const int spawned =
        posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), settings.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        return result;
    }
    // The parent must let go of the child's ends; while it held a write end, reading would never
    // reach the end of the output.
    in.CloseRead();
    out.CloseWrite();
    err.CloseWrite();
    if (!input.empty()) {
        (void)!write(in.write, input.data(), input.size());
    }
    in.CloseWrite();

    pollfd fds[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    // Both outputs are watched together, so a child that fills one pipe is not stuck while the
    // parent waits on the other.
    while (open > 0 && poll(fds, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char buffer[65536];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                // poll ignores entries with a negative descriptor; the pipe itself is closed by
                // its Pipe.
                fds[i].fd = -1;
                --open;
            } else {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Death by a signal is reported the way shells do it: signal 9 gives 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::string DravikPath() {
    // Without the variable the path is "./dravik", relative to the current directory.
    const char* dir = std::getenv("DRAVIK_BIN_DIR");
    return (std::filesystem::path(dir != nullptr ? dir : ".") / "dravik").string();
}

bool HaveProgram(const std::string& name) {
    // command -v is built into the shell, so it has to be run through sh.
    return RunCommand({"sh", "-c", "command -v " + name}).status == 0;
}
