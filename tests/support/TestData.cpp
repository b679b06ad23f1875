/*
 * Generates repeatable payloads: the same size and seed give the same bytes on each run.
 */
#include "TestData.h"

#include <random>

std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(generator());
    }
    return bytes;
}

std::string CompressibleText(std::size_t size) {
    std::string text;
    for (std::size_t i = 0; text.size() < size; ++i) {
        text += "line " + std::to_string(i % 977) + " of the notes\n";
    }
    // Cuts the last line short to reach exactly `size`.
    text.resize(size);
    return text;
}
