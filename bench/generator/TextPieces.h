#pragma once

// Text-like pieces for the generated files: prose lines, shared-preference
// XML, JSON records, logcat lines and database pages. Each call appends one
// piece to `out`; the words come from a fixed vocabulary with a skewed choice,
// so the text compresses about as well as real app data does.

#include <cstdint>
#include <string>

#include "Xoshiro.h"

namespace text_pieces {

void ProseLine(Xoshiro& rng, std::string& out);
void XmlLine(Xoshiro& rng, std::string& out);
void JsonRecord(Xoshiro& rng, std::string& out);
// `clock` is the line's time in milliseconds; it moves on with every line.
void LogLine(Xoshiro& rng, std::uint64_t& clock, std::string& out);
// One 4 KiB page laid out like a SQLite b-tree page; page 0 carries the
// file header.
void DatabasePage(Xoshiro& rng, std::uint64_t pageNumber, std::string& out);

// A word for file and folder names.
const std::string& Word(Xoshiro& rng);

}  // namespace text_pieces
