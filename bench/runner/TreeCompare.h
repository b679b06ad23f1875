#pragma once

// Compares the regular files of two extracted trees: the same relative paths,
// each a regular file in both, with the same bytes. Folders only matter
// through the files in them (an empty folder in one tree is no difference);
// anything else (a symbolic link, a device) is a difference.
// Files are read side by side in 1 MiB pieces, so a file of any size (the
// zeros profile's is 9 GiB) is compared without being held in memory.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct TreeComparison {
    std::uint64_t filesCompared = 0;
    std::vector<std::string> differences;  // the first few, one line each
    std::uint64_t differenceCount = 0;
};

TreeComparison CompareTrees(const std::filesystem::path& expected,
                            const std::filesystem::path& actual);
