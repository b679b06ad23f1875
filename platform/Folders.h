#pragma once

// Making folders, and the path form the standard library takes, from paths
// given as UTF-8 text.

#include <filesystem>
#include <string>
#include <system_error>

// Creates the folder `path` and every missing folder above it. No error when
// it exists as a folder already; an empty path is invalid_argument.
std::error_code CreateFolders(const std::string& path);

// `path` for std::filesystem and the standard streams. On Windows it is made
// from the UTF-16 text (in the "\\?\" form), never from narrow text, which the
// library would read in the ANSI code page.
std::filesystem::path NativePath(const std::string& path);
