#include "TreeCompare.h"

#include <fstream>
#include <map>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kShownDifferences = 10;
constexpr std::size_t kReadSize = 1024 * 1024;

// Every non-folder entry under `root`, by relative path, with its type.
std::map<std::string, fs::file_type> Listing(const fs::path& root) {
    std::map<std::string, fs::file_type> listing;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        const fs::file_type type = entry.symlink_status().type();
        if (type != fs::file_type::directory) {
            listing.emplace(fs::relative(entry.path(), root).string(), type);
        }
    }
    return listing;
}

bool SameBytes(const fs::path& a, const fs::path& b) {
    std::error_code error;
    if (fs::file_size(a, error) != fs::file_size(b, error) || error) {
        return false;
    }
    std::ifstream left(a, std::ios::binary);
    std::ifstream right(b, std::ios::binary);
    std::vector<char> leftBytes(kReadSize);
    std::vector<char> rightBytes(kReadSize);
    while (left && right) {
        left.read(leftBytes.data(), static_cast<std::streamsize>(kReadSize));
        right.read(rightBytes.data(), static_cast<std::streamsize>(kReadSize));
        if (left.gcount() != right.gcount() ||
            !std::equal(leftBytes.begin(), leftBytes.begin() + left.gcount(), rightBytes.begin())) {
            return false;
        }
    }
    return left.eof() && right.eof();
}

void Note(TreeComparison& result, std::string line) {
    if (result.differences.size() < kShownDifferences) {
        result.differences.push_back(std::move(line));
    }
    ++result.differenceCount;
}

}  // namespace

TreeComparison CompareTrees(const fs::path& expected, const fs::path& actual) {
    TreeComparison result;
    const auto want = Listing(expected);
    const auto got = Listing(actual);
    for (const auto& [path, type] : want) {
        const auto found = got.find(path);
        if (found == got.end()) {
            Note(result, "missing: " + path);
        } else if (type != fs::file_type::regular || found->second != fs::file_type::regular) {
            Note(result, "not a regular file in both: " + path);
        } else if (!SameBytes(expected / path, actual / path)) {
            Note(result, "different bytes: " + path);
        } else {
            ++result.filesCompared;
        }
    }
    for (const auto& [path, type] : got) {
        if (!want.contains(path)) {
            Note(result, "extra: " + path);
        }
    }
    return result;
}
