#include "cli/TerminalPrompt.h"

#include <openssl/crypto.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace {

termios savedTerminal{};
volatile std::sig_atomic_t terminalSaved = 0;

void RestoreTerminal() {
    if (terminalSaved != 0) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
        terminalSaved = 0;
    }
}

extern "C" void RestoreAndRaise(int signal) {
    RestoreTerminal();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Echo off for the lifetime of the object.
class EchoOff {
public:
    EchoOff() {
        if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0) {
            return;
        }
        terminalSaved = 1;
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            previous[Index(signal)] = std::signal(signal, RestoreAndRaise);
        }
        termios quiet = savedTerminal;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        quiet.c_lflag |= ECHONL;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    ~EchoOff() {
        const bool wasSaved = terminalSaved != 0;
        RestoreTerminal();
        if (wasSaved) {
            for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
                std::signal(signal, previous[Index(signal)]);
            }
        }
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    static int Index(int signal) { return signal == SIGINT ? 0 : signal == SIGTERM ? 1 : 2; }
    void (*previous[3])(int) = {SIG_DFL, SIG_DFL, SIG_DFL};
};

}  // namespace

bool CanPrompt() {
    return isatty(STDIN_FILENO) != 0;
}

std::optional<std::string> PromptPassword(const char* prompt) {
    // Echo goes off before the prompt shows: nothing typed after it is seen.
    const EchoOff echoOff;
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    std::string line;
    line.reserve(256);  // no reallocation leaves a copy behind for ordinary passwords
    for (;;) {
        char c = 0;
        const ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            OPENSSL_cleanse(line.data(), line.size());
            return std::nullopt;
        }
        if (n == 0) {
            if (line.empty()) {
                return std::nullopt;
            }
            break;
        }
        if (c == '\n') {
            break;
        }
        line.push_back(c);
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}
