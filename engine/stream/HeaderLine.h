#pragma once

// Reading one line of a backup header: at most `limit` - 1 bytes up to the
// next line feed, then one byte skipped (normally the line feed itself).
//
// This is exactly istream::get(buffer, limit) followed by seekg(1, cur), and
// inherits its rules: a carriage return before the line feed stays in the
// text, a longer line is cut and its rest read as the next line, and an empty
// line or the end of the file puts the stream into the failed state, after
// which every line reads as empty text.

#include <istream>
#include <string>

// Returns the bytes taken, NUL bytes included.
std::string ReadHeaderLine(std::istream& input, std::streamsize limit);
