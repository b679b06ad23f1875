#include <openssl/crypto.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "cli/ConsoleSession.h"
#include "cli/Output.h"
#include "cli/TerminalPrompt.h"
#include "platform/TextConvert.h"

// The console stands in for the controlling terminal: the prompt is read
// from CONIN$ with echo off, whatever standard input and error are. Echo is
// put back when the line is read, and also when Ctrl-C, Ctrl-Break or
// closing the console ends the program at the prompt.

namespace {

// An open console device (CONIN$ or CONOUT$), closed with the object.
class ConsoleDevice {
public:
    explicit ConsoleDevice(const wchar_t* name)
        : handle(CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr)) {}
    ~ConsoleDevice() {
        if (IsOpen()) {
            CloseHandle(handle);
        }
    }
    ConsoleDevice(const ConsoleDevice&) = delete;
    ConsoleDevice& operator=(const ConsoleDevice&) = delete;

    bool IsOpen() const { return handle != INVALID_HANDLE_VALUE; }
    HANDLE Handle() const { return handle; }

private:
    HANDLE handle;
};

// The console input whose mode is saved, for the control handler.
std::atomic<HANDLE> echoOffInput{nullptr};
DWORD savedMode = 0;

void RestoreEcho() {
    if (const HANDLE input = echoOffInput.exchange(nullptr)) {
        SetConsoleMode(input, savedMode);
    }
}

BOOL WINAPI RestoreOnControl(DWORD) {
    RestoreEcho();
    return FALSE;  // the program's own handler ends it, as a signal would
}

// Echo off on the console input `input` for the lifetime of the object.
class EchoOff {
public:
    explicit EchoOff(HANDLE input) {
        DWORD mode = 0;
        if (GetConsoleMode(input, &mode) == 0) {
            return;
        }
        savedMode = mode;
        echoOffInput.store(input);
        SetConsoleCtrlHandler(RestoreOnControl, TRUE);
        SetConsoleMode(input,
                       (mode & ~ENABLE_ECHO_INPUT) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT);
    }
    ~EchoOff() {
        RestoreEcho();
        SetConsoleCtrlHandler(RestoreOnControl, FALSE);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
};

void WriteConsoleText(HANDLE output, const std::string& text) {
    const std::u16string wide = Utf8ToUtf16(text);
    DWORD written = 0;
    WriteConsoleW(output, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

// Writes the prompt with `show`, then reads one line from the console input
// `input` with echo off; empty at the end of input or on an error.
template <typename Show>
std::optional<std::string> ReadHidden(HANDLE input, Show show) {
    const EchoOff echoOff(input);
    show();
    std::wstring line;
    line.reserve(256);  // no reallocation leaves a copy behind for ordinary passwords
    bool ended = false;
    for (;;) {
        wchar_t c = 0;
        DWORD read = 0;
        if (ReadConsoleW(input, &c, 1, &read, nullptr) == 0 || read == 0) {
            ended = true;
            break;
        }
        if (c == L'\n') {
            break;
        }
        if (c == L'\x1a' && line.empty()) {  // Ctrl-Z: the end of input
            ended = true;
            break;
        }
        line.push_back(c);
    }
    if (!line.empty() && line.back() == L'\r') {
        line.pop_back();
    }
    // One named result, and every copy wiped: a short string moved from
    // would keep its bytes.
    std::optional<std::string> password;
    if (!ended || !line.empty()) {
        std::u16string wide(line.begin(), line.end());
        std::string text = Utf16ToUtf8(wide);
        password.emplace(text);
        OPENSSL_cleanse(wide.data(), wide.size() * sizeof(char16_t));
        OPENSSL_cleanse(text.data(), text.size());
    }
    OPENSSL_cleanse(line.data(), line.size() * sizeof(wchar_t));
    return password;
}

}  // namespace

bool CanPrompt() {
    const ConsoleDevice input(L"CONIN$");
    DWORD mode = 0;
    return input.IsOpen() && GetConsoleMode(input.Handle(), &mode) != 0;
}

std::optional<std::string> PromptPassword(const char* prompt) {
    const ConsoleDevice input(L"CONIN$");
    const ConsoleDevice output(L"CONOUT$");
    if (!input.IsOpen() || !output.IsOpen()) {
        return std::nullopt;
    }
    std::optional<std::string> password =
        ReadHidden(input.Handle(), [&] { WriteConsoleText(output.Handle(), prompt); });
    // The Enter that was not echoed.
    WriteConsoleText(output.Handle(), "\n");
    return password;
}

std::optional<std::string> PromptPasswordOnStandardInput(const char* prompt) {
    std::optional<std::string> password = ReadHidden(GetStdHandle(STD_INPUT_HANDLE), [&] {
        Output().ErrorStreamText(prompt);
        std::fflush(stderr);
    });
    Output().ErrorStreamText("\n");
    return password;
}

void WriteToTerminal(const char* text) {
    const ConsoleDevice output(L"CONOUT$");
    if (output.IsOpen()) {
        WriteConsoleText(output.Handle(), text);
    }
}
