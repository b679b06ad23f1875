#pragma once

// Payload bytes for tests: deterministic random bytes, and text that
// compresses well but not trivially.

#include <cstddef>
#include <string>

inline constexpr std::size_t kMiB = 1048576;

std::string RandomBytes(std::size_t size, unsigned seed = 7);
std::string CompressibleText(std::size_t size);
