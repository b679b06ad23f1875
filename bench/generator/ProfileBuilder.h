#pragma once

// Collects the entries of a generated backup in archive order. Each entry gets
// its own content seed and a fixed modification time from one generator, so a
// profile always comes out the same. A path that is already taken gets a
// number before its extension.

#include <string>
#include <unordered_set>
#include <vector>

#include "FileEntry.h"
#include "Xoshiro.h"

class ProfileBuilder {
public:
    ProfileBuilder(std::uint64_t seed, double scale);

    // How many of something there are at this scale: never fewer than one.
    std::uint64_t Count(std::uint64_t full) const;
    // A size at this scale: sizes up to 64 KiB stay as they are, larger ones
    // shrink with the scale down to 1 KiB.
    std::uint64_t Size(std::uint64_t full) const;
    // A size between low and high, drawn evenly, at this scale.
    std::uint64_t SizeBetween(std::uint64_t low, std::uint64_t high);

    void Add(const std::string& path, std::uint64_t size, ContentKind kind);
    // An app's manifest: the first entry of the app's part of the archive.
    void AddManifest(const std::string& package);

    // A name for a file: a word, a running number and the extension, and now
    // and then a non-ASCII word in it.
    std::string FileName(const std::string& extension);
    // A path that is longer than the 100 bytes a plain tar header holds.
    std::string LongPath(const std::string& folder);

    Xoshiro& Random() { return rng; }
    std::vector<FileEntry> Take() { return std::move(entries); }

private:
    Xoshiro rng;
    double scale;
    std::uint64_t counter = 0;
    std::vector<FileEntry> entries;
    std::unordered_set<std::string> taken;
};
