#pragma once

// Checks on paths given as UTF-8 text; failures read as "no".

#include <string>

// Whether anything (a file, a folder, ...) exists at `path`.
bool PathExists(const std::string& path);

// Whether `path` names an existing folder.
bool IsFolder(const std::string& path);

// The size in bytes of the file at `path`; -1 when it cannot be told.
long long FileSize(const std::string& path);

// Whether `a` and `b` both exist and name one file (as two spellings do on a
// folder that ignores case).
bool SameFile(const std::string& a, const std::string& b);
