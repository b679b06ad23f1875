#pragma once

// The backups the benchmark runs on, by name:
//   mixed         ~1 GiB like a real phone: ~20k small app files, ~300
//                 medium files, ~15 large media files, in Android's order
//   small         ~200k files of 0.5-4 KiB in many folders
//   compressible  ~1 GiB of logs, JSON and XML in a few hundred files
//   large         four 256 MiB media-like files with compressible stretches
//   zeros         one file of zeros (9 GiB unless told otherwise) and one small
//                 text file after it; not among the benchmark's defaults
//   folders       200k folders, each with one tiny file, paths of ~780 bytes
//   tiny          1M tiny files in 1,000 folders
//                 (these two for the writer's memory: bench_memory.sh)
// `scale` shrinks the file counts and the sizes above 64 KiB (1 is full size).

#include <cstdint>
#include <string>
#include <vector>

#include "FileEntry.h"

constexpr std::uint64_t kDefaultZerosBytes = 9ULL << 30;

struct ProfileSettings {
    double scale = 1.0;
    // The size of the zeros profile's big file, before the scale.
    std::uint64_t zerosBytes = kDefaultZerosBytes;
};

bool IsProfileName(const std::string& name);
std::vector<FileEntry> BuildProfile(const std::string& name, const ProfileSettings& settings);
// The zlib level the profile's backup is compressed at: 9, as phones write
// backups, except for zeros, which level 6 packs just as tightly in less time.
int CompressionLevel(const std::string& name);
