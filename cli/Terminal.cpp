#include "cli/Terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cwchar>

namespace {

constexpr int kDefaultColumns = 80;

}  // namespace

bool IsTerminal(int descriptor) {
    return isatty(descriptor) != 0;
}

int TerminalColumns(int descriptor) {
    winsize size{};
    if (ioctl(descriptor, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return kDefaultColumns;
}

std::string FitColumns(const std::string& text, int columns) {
    // Walks the text character by character in the locale's encoding,
    // counting display columns.
    std::mbstate_t state{};
    std::size_t at = 0;
    int used = 0;
    while (at < text.size()) {
        wchar_t wide = 0;
        const std::size_t length = std::mbrtowc(&wide, text.data() + at, text.size() - at, &state);
        if (length == 0 || length == static_cast<std::size_t>(-1) ||
            length == static_cast<std::size_t>(-2)) {
            // Not a character in this locale: one column a byte.
            state = std::mbstate_t{};
            if (used + 1 > columns) {
                break;
            }
            ++used;
            ++at;
            continue;
        }
        const int width = std::max(0, wcwidth(wide));
        if (used + width > columns) {
            break;
        }
        used += width;
        at += length;
    }
    return text.substr(0, at);
}
