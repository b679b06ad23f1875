#pragma once

// The backups the benchmark runs on, by name:
//   mixed         ~1 GiB like a real phone: ~20k small app files, ~300
//                 medium files, ~15 large media files, in Android's order
//   small         ~200k files of 0.5-4 KiB in many folders
//   compressible  ~1 GiB of logs, JSON and XML in a few hundred files
//   large         four 256 MiB media-like files with compressible stretches
// `scale` shrinks the file counts and the sizes above 64 KiB (1 is full size).

#include <string>
#include <vector>

#include "FileEntry.h"

bool IsProfileName(const std::string& name);
std::vector<FileEntry> BuildProfile(const std::string& name, double scale);
