#include <io.h>
#include <windows.h>

#include <string>

#include "cli/StreamText.h"
#include "platform/TextConvert.h"

// The C library writes a console a byte at a time, and a console splits
// UTF-8 that comes so (Wine's shows each byte of a Chinese character as a
// character of its own): a console gets the whole text as UTF-16 instead.

namespace {

HANDLE ConsoleOf(std::FILE* stream) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0
               ? handle
               : INVALID_HANDLE_VALUE;
}

}  // namespace

void WriteStreamText(std::FILE* stream, std::string_view text) {
    const HANDLE console = ConsoleOf(stream);
    if (console == INVALID_HANDLE_VALUE) {
        std::fwrite(text.data(), 1, text.size(), stream);
        return;
    }
    std::fflush(stream);  // what went before through the C library first
    const std::u16string wide = Utf8ToUtf16(text);
    const auto* at = reinterpret_cast<const wchar_t*>(wide.data());
    for (std::size_t left = wide.size(); left > 0;) {
        const auto part = static_cast<DWORD>(std::min<std::size_t>(left, 1 << 14));
        DWORD written = 0;
        if (WriteConsoleW(console, at, part, &written, nullptr) == 0 || written == 0) {
            return;
        }
        at += written;
        left -= written;
    }
}
