#include "engine/stream/HeaderLine.h"

#include <vector>

std::string ReadHeaderLine(std::istream& input, std::streamsize limit) {
    std::vector<char> buffer(static_cast<std::size_t>(limit), '\0');
    input.get(buffer.data(), limit, '\n');
    // gcount, not strlen: a line may hold NUL bytes, and they are part of its text.
    const auto taken = static_cast<std::size_t>(input.gcount());
    input.seekg(1, std::ios_base::cur);
    return std::string(buffer.data(), taken);
}
