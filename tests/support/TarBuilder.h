#pragma once

// Builds tar streams in memory with libarchive's writer, for test inputs.

#include <cstdint>
#include <string>
#include <vector>

// What each format carries:
// - Ustar: no access time; sparse files are stored expanded, holes as zeros.
// - Pax: access time, UTF-8 names in pax headers (names that are not valid
//   UTF-8 go in raw, marked hdrcharset=BINARY), sparse files as GNU sparse 1.0.
// - Gnu: access time, sparse files as old GNU sparse entries ('S').
// A sparse file that ends in a hole gets a final empty region at its size in
// the stored map, as GNU tar writes it; readers report that region too.
// All three store fifos and character and block devices (device number 0,0).
// Tar has no socket type: socket entries are left out of the archive. Folder
// names get a trailing slash from libarchive.
enum class TarFormat { Ustar, Pax, Gnu };

struct TarEntry {
    enum class Type { File, Folder, Symlink, HardLink, Fifo, CharDevice, BlockDevice, Socket };

    std::string name;  // stored as given (bytes), no normalisation
    Type type = Type::File;
    std::string data;        // file contents; for a sparse file, the data regions back to back
    std::string linkTarget;  // symlinks and hard links
    std::int64_t mtime = 1600000000;
    std::int64_t atime = 1600000100;  // 0: no access time stored
    unsigned permissions = 0644;

    // Sparse files: regions of real data (offset, length) within `sparseSize` bytes.
    // When non-empty, `data` holds the bytes of those regions in order.
    struct Region {
        std::int64_t offset;
        std::int64_t length;
    };
    std::vector<Region> sparse;
    std::int64_t sparseSize = 0;

    static TarEntry File(std::string name, std::string data, std::int64_t mtime = 1600000000,
                         std::int64_t atime = 1600000100);
    static TarEntry Folder(std::string name);
    static TarEntry Link(std::string name, std::string target);
    static TarEntry HardLink(std::string name, std::string target);
};

// Throws when libarchive refuses an entry (e.g. a ustar name that cannot be
// split into prefix and name) or when a sparse entry's regions do not match its data.
std::string BuildTar(TarFormat format, const std::vector<TarEntry>& entries);

// A hand-made ustar header block (512 bytes) with a correct checksum, for
// archives the writer would refuse to produce. `typeflag` is the tar type byte.
// Names over 100 bytes are split at a slash into the prefix field; sizes and
// times that do not fit in octal (or are negative) are written in base-256.
std::string RawTarHeader(const std::string& name, std::int64_t size, char typeflag = '0',
                         std::int64_t mtime = 1600000000);
// Data padded to a whole number of 512-byte blocks.
std::string RawTarData(const std::string& data);
// The two zero blocks that end a tar archive.
std::string RawTarEnd();
// A hand-made pax extended header (its header block and data) holding
// `records`, "key=value" each, for the entry that follows it.
std::string RawPaxHeader(const std::vector<std::string>& records);

// Whether libarchive's tar writer can store `name` here: on Windows, where it
// converts names through the ANSI code page, only ASCII names are sure to be
// stored as given. Tests of other names build their tars byte by byte there,
// or are skipped.
inline bool TarWriterCanStore(const std::string& name) {
#ifdef _WIN32
    for (const char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
#else
    (void)name;
#endif
    return true;
}
#define DRAVIK_TAR_WRITER_LIMIT "libarchive's tar writer cannot store this name on Windows"
