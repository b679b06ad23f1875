#include "cli/TerminalPrompt.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

constexpr const char* kControllingTerminal = "/dev/tty";

termios savedTerminal{};
volatile std::sig_atomic_t savedTerminalFd = -1;  // the terminal whose settings are saved

void RestoreTerminal() {
    if (savedTerminalFd >= 0) {
        tcsetattr(savedTerminalFd, TCSAFLUSH, &savedTerminal);
        savedTerminalFd = -1;
    }
}

extern "C" void RestoreAndRaise(int signal) {
    RestoreTerminal();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Echo off on `terminal` for the lifetime of the object.
class EchoOff {
public:
    explicit EchoOff(int terminal) {
        if (tcgetattr(terminal, &savedTerminal) != 0) {
            return;
        }
        savedTerminalFd = terminal;
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            previous[Index(signal)] = std::signal(signal, RestoreAndRaise);
        }
        termios quiet = savedTerminal;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        quiet.c_lflag |= ECHONL;
        tcsetattr(terminal, TCSAFLUSH, &quiet);
    }
    ~EchoOff() {
        const bool wasSaved = savedTerminalFd >= 0;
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

// The controlling terminal, open for the lifetime of the object.
class ControllingTerminal {
public:
    ControllingTerminal() : fd(open(kControllingTerminal, O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
    ~ControllingTerminal() {
        if (fd >= 0) {
            close(fd);
        }
    }
    ControllingTerminal(const ControllingTerminal&) = delete;
    ControllingTerminal& operator=(const ControllingTerminal&) = delete;

    int Descriptor() const { return fd; }

private:
    int fd;
};

void WriteAll(int fd, const char* text) {
    for (std::size_t left = std::strlen(text); left > 0;) {
        const ssize_t written = write(fd, text, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}

// Shows `prompt` on `out`, then reads one line from `in` with echo off.
std::optional<std::string> ReadHidden(int in, int out, const char* prompt) {
    // Echo goes off before the prompt shows: nothing typed after it is seen.
    const EchoOff echoOff(in);
    WriteAll(out, prompt);
    std::string line;
    line.reserve(256);  // no reallocation leaves a copy behind for ordinary passwords
    for (;;) {
        char c = 0;
        const ssize_t n = read(in, &c, 1);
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

}  // namespace

bool CanPrompt() {
    return ControllingTerminal().Descriptor() >= 0;
}

std::optional<std::string> PromptPassword(const char* prompt) {
    const ControllingTerminal terminal;
    if (terminal.Descriptor() < 0) {
        return std::nullopt;
    }
    return ReadHidden(terminal.Descriptor(), terminal.Descriptor(), prompt);
}

std::optional<std::string> PromptPasswordOnStandardInput(const char* prompt) {
    return ReadHidden(STDIN_FILENO, STDERR_FILENO, prompt);
}

void WriteToTerminal(const char* text) {
    const ControllingTerminal terminal;
    if (terminal.Descriptor() >= 0) {
        WriteAll(terminal.Descriptor(), text);
    }
}
