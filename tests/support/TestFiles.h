#pragma once

// File-system helpers for tests: temporary folders, whole-file reads and writes.

#include <filesystem>
#include <string>
#include <vector>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path; }
    std::filesystem::path operator/(const std::string& name) const { return path / name; }

private:
    std::filesystem::path path;
};

// Makes a new, empty folder "<prefix>-<random>" in the system's temporary
// folder; throws when it cannot.
std::filesystem::path MakeTempFolder(const std::string& prefix);

void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// Every path under `root`, relative, "/"-separated, folders ending in "/",
// sorted; empty when `root` is not a folder.
std::vector<std::string> ListTree(const std::filesystem::path& root);
std::string ReadFile(const std::filesystem::path& path);
