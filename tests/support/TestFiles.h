#pragma once

// File-system helpers for tests: temporary folders, whole-file reads and writes.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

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
// Whether the files at `a` and `b` hold the same bytes. Where both have a
// hole (Linux), nothing is read: large sparse files compare at once.
bool SameFileBytes(const std::filesystem::path& a, const std::filesystem::path& b);

// What the file system keeps of a file: size and whole seconds since 1970 of
// the last access and modification; all -1 when it cannot be read.
struct FileStamp {
    std::int64_t size = -1;
    std::int64_t accessSeconds = -1;
    std::int64_t modifySeconds = -1;
};
FileStamp StampOf(const std::filesystem::path& path);
