#pragma once

// What the benchmark times, in the order it runs them each round:
//   dravik        dravik extract -q BACKUP OUT
//   gnu-tar       tail | zlib-flate -uncompress | tar -xf - -C OUT
//   bsdtar        the same pipeline into bsdtar
//   inflate-only  tail | zlib-flate -uncompress > /dev/null
// The pipelines run under /bin/sh -c, with the paths passed as arguments.

#include <cstdint>
#include <string>
#include <vector>

enum class ContenderId { Dravik, GnuTar, Bsdtar, InflateOnly };

struct Contender {
    ContenderId id;
    std::string name;
    bool writesFiles;
};

const std::vector<Contender>& AllContenders();

std::vector<std::string> CommandLine(ContenderId id, const std::string& dravik,
                                     const std::string& backup, std::uint64_t headerBytes,
                                     const std::string& outFolder);
