#include "cli/Output.h"

void WriteText(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

void WriteLine(std::FILE* stream, std::string_view text) {
    WriteText(stream, text);
    std::fputc('\n', stream);
}
