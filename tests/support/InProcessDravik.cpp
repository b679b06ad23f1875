#include "InProcessDravik.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "CapturedStream.h"
#include "cli/Dravik.h"
#include "cli/Output.h"

namespace {

// What the program gets from RunCommand's environment, once for the
// process: the messages in English (LANGUAGE unset, the C.UTF-8 locale
// that EnvironmentWith gives), and no controlling terminal, whatever the
// tests were started from.
void LikeTheProgram() {
    static std::once_flag once;
    std::call_once(once, [] {
        unsetenv("LANGUAGE");
        std::setlocale(LC_ALL, "C.UTF-8");
        const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (terminal >= 0) {
            // Only a process that leads no session gives its terminal up alone.
            if (getsid(0) != getpid()) {
                (void)ioctl(terminal, TIOCNOTTY);
            }
            close(terminal);
        }
    });
}

// Standard input replaced by a pipe that brings `bytes`, for the object's
// life.
class PipedInput {
public:
    explicit PipedInput(const std::string& bytes) : saved(dup(STDIN_FILENO)) {
        int ends[2];
        if (saved < 0 || pipe2(ends, O_CLOEXEC) != 0) {
            return;
        }
        dup2(ends[0], STDIN_FILENO);
        close(ends[0]);
        writer = std::thread([write = ends[1], bytes] {
            // A command that stops reading gives EPIPE here, not SIGPIPE.
            sigset_t pipeSignal;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
            for (std::size_t done = 0; done < bytes.size();) {
                const ssize_t n = ::write(write, bytes.data() + done, bytes.size() - done);
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n <= 0) {
                    break;
                }
                done += static_cast<std::size_t>(n);
            }
            close(write);
        });
    }
    ~PipedInput() {
        if (saved >= 0) {
            dup2(saved, STDIN_FILENO);  // the pipe's last reader goes: the writer ends
            close(saved);
        }
        if (writer.joinable()) {
            writer.join();
        }
    }
    PipedInput(const PipedInput&) = delete;
    PipedInput& operator=(const PipedInput&) = delete;

private:
    int saved;
    std::thread writer;
};

}  // namespace

CommandResult RunDravikInProcess(const std::vector<std::string>& arguments,
                                 const std::string& input) {
    LikeTheProgram();
    std::vector<std::string> words{"dravik"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = CStrings(words);

    CapturedStream out;
    CapturedStream err;
    CommandResult result;
    {
        const PipedInput piped(input);
        result.status =
            RunDravik(static_cast<int>(words.size()), argv.data(), Output(out.File(), err.File()));
    }
    result.out = out.Text();
    result.err = err.Text();
    return result;
}
