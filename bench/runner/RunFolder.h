#pragma once

// The output folder of one timed run, made the same way for every contender.

#include <filesystem>

// Empties `folder` (creating it when missing) and writes back the page cache,
// so that no run pays for what an earlier run left dirty. Throws
// std::filesystem::filesystem_error when the folder cannot be emptied.
std::filesystem::path FreshRunFolder(const std::filesystem::path& folder);
