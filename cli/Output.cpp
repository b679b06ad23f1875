#include "cli/Output.h"

#include <string>

#include "cli/StreamText.h"

namespace {

constexpr std::string_view kProgramName = "dravik: ";

std::string WithLineEnd(std::string_view text) {
    std::string line(text);
    line += '\n';
    return line;
}

}  // namespace

void Output::Text(std::string_view text) const {
    WriteStreamText(out, text);
}

void Output::Line(std::string_view text) const {
    WriteStreamText(out, WithLineEnd(text));
}

void Output::Error(std::string_view text) const {
    ErrorStreamLine(std::string(kProgramName) + std::string(text));
}

void Output::Note(std::string_view text) const {
    Error(text);  // the same line: only what it means differs
}

void Output::ErrorStreamText(std::string_view text) const {
    std::fflush(out);
    WriteStreamText(err, text);
}

void Output::ErrorStreamLine(std::string_view text) const {
    ErrorStreamText(WithLineEnd(text));
}
