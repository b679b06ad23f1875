#pragma once

// Output: where dravik's UTF-8 text goes, standard output and standard
// error (or, for the tests, two streams that collect it). On Linux the
// bytes go as they are. On Windows a console is written in UTF-16
// (WriteConsoleW), so every character shows whatever the console's code
// page; redirected output gets the UTF-8 bytes.
//
// Every line on standard error that comes from dravik itself starts with
// "dravik: ": a failure (Error) or something worth knowing that is none
// (Note). Whatever goes to standard error first flushes standard output, so
// that where both streams reach one file their lines keep their order.

#include <cstdio>
#include <string_view>

class Output {
public:
    // The process's standard output and error.
    Output() = default;
    Output(std::FILE* out, std::FILE* err) : out(out), err(err) {}

    // Standard output: `text` as it is, or a line.
    void Text(std::string_view text) const;
    void Line(std::string_view text) const;

    // Standard error: "dravik: " and `text`, a line.
    void Error(std::string_view text) const;
    void Note(std::string_view text) const;

    // Standard error without the program's name: `text` as it is, or a
    // line (the count at the end of an extraction, the hint after a usage
    // error).
    void ErrorStreamText(std::string_view text) const;
    void ErrorStreamLine(std::string_view text) const;

    // Standard error, for what asks of the terminal it may be.
    std::FILE* ErrorStream() const { return err; }

private:
    std::FILE* out = stdout;
    std::FILE* err = stderr;
};
