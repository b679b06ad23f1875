#include "engine/stream/HeaderLine.h"

#include <vector>

std::string HeaderLineReader::Read(std::streamsize limit) {
    std::vector<char> buffer(static_cast<std::size_t>(limit), '\0');
    input.get(buffer.data(), limit, '\n');
    // gcount, not strlen: a line may hold NUL bytes, and they are part of its text.
    const auto length = static_cast<std::size_t>(input.gcount());
    taken += input.gcount();
    input.ignore(1);
    taken += input.gcount();
    return std::string(buffer.data(), length);
}
