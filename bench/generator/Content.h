#pragma once

// The bytes of one generated file, produced piece by piece so that a file of
// any size never has to sit in memory whole. The same kind, seed and size
// always give the same bytes.

#include <cstddef>
#include <cstdint>
#include <string>

#include "Xoshiro.h"

enum class ContentKind {
    Prose,       // plain text
    Xml,         // shared preferences
    Json,        // cached API answers
    Log,         // logcat-style lines
    Database,    // SQLite-like pages
    Partly,      // stretches of text and of random bytes, half and half
    Media,       // random bytes with frame headers: JPEG or MP4-like
    MediaMixed,  // media with the odd compressible stretch
    Zeros        // nothing but zero bytes
};

class Content {
public:
    Content(ContentKind kind, std::uint64_t seed, std::uint64_t size);

    // Copies up to `capacity` next bytes into `out`; 0 once the file is done.
    std::size_t Read(char* out, std::size_t capacity);

private:
    void NextPiece();
    void RandomBytes(std::size_t count);
    void MediaFrame();
    void TextStretch(std::size_t count);

    ContentKind kind;
    Xoshiro rng;
    std::uint64_t remaining;
    std::uint64_t pieces = 0;
    std::uint64_t clock = 0;
    std::string piece;
    std::size_t offset = 0;
};
