#pragma once

// HeaderLineReader: the lines of a backup header, read from the start of a
// stream front to back without ever seeking (a pipe reads as a file does),
// counting every byte taken so that the payload's position in the backup is
// known without asking the stream.
//
// One line is at most `limit` - 1 bytes up to the next line feed, then one
// byte skipped (normally the line feed itself). That is istream::get(buffer,
// limit) followed by ignore(1), with their rules: a carriage return before
// the line feed stays in the text, a longer line is cut and its rest (less
// the byte skipped) read as the next line, and an empty line or the end of
// the stream puts the stream into the failed state, after which every line
// reads as empty text.

#include <cstdint>
#include <istream>
#include <string>

class HeaderLineReader {
public:
    explicit HeaderLineReader(std::istream& input) : input(input) {}

    // Returns the bytes taken, NUL bytes included.
    std::string Read(std::streamsize limit);

    // Bytes taken from the stream so far, lines and skipped bytes alike.
    std::int64_t Taken() const { return taken; }
    const std::istream& Stream() const { return input; }

private:
    std::istream& input;
    std::int64_t taken = 0;
};
