#pragma once

// Existence checks on paths given as UTF-8 text; failures read as "no".

#include <string>

// Whether anything (a file, a folder, ...) exists at `path`.
bool PathExists(const std::string& path);

// Whether anything stands at `path`, a symbolic link (even one that leads
// nowhere) included.
bool AnythingAt(const std::string& path);

// Whether `path` names an existing folder.
bool IsFolder(const std::string& path);
