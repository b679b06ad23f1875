#pragma once

// One regular file of a generated backup: where it goes in the archive and
// how its bytes are made.

#include <cstdint>
#include <string>

#include "Content.h"

struct FileEntry {
    std::string path;  // UTF-8, relative, "/"-separated
    std::uint64_t size = 0;
    ContentKind kind = ContentKind::Prose;
    std::uint64_t seed = 0;
    std::int64_t mtime = 0;  // seconds since the epoch
};
