#include "cli/StreamText.h"

void WriteStreamText(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}
