#pragma once

// OutputNames: the output paths this run has given to entries, so that two
// different entries never end up in one file.
//
// Sanitising can give two names one path ("a:b.txt" and "a_b.txt" both
// become "a_b.txt"), and on a case-insensitive folder (a FAT memory card, an
// ext4 folder with casefold) "A.txt" and "a.txt" are one file, as are a name
// in NFC and in NFD on a folder that normalises (casefold does). The later
// entry then gets a path of its own, "a_b (2).txt", the number before the
// last extension; the number is the next that a counter kept for that path
// has not given out, skipping numbers that are taken otherwise, so that
// many names meeting at one path cost no more each than the first. The same
// entry name twice is not a meeting: the later entry replaces the earlier,
// as tar does, with no wait for the earlier one's writer.
//
// Paths are kept as hashes, a few dozen bytes per file. Whether two
// spellings meet on disk is asked of the file system, and only when a
// spelling that differs just in case or composition was given out before.

#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "engine/archive/HashSlots.h"
#include "paths/FPath.h"

class OutputNames {
public:
    enum class Claim { New, Replace, Renamed };

    // `outFolder` is where the paths are; empty when nothing is written (a
    // listing), so that no spelling is asked about on disk.
    explicit OutputNames(FPath outFolder);

    // Gives `path` (relative) to the entry `name`, the archive's entry number
    // `entry`. When another entry has it, or a spelling that names the same
    // file on disk, `path` becomes the next free "stem (n).ext" and the
    // answer is Renamed. `waitForWriters` is run, only when another spelling
    // of the path was given out before, before the file system is asked, so
    // that files still being written are there. The path counts as written
    // until SetWritten says otherwise.
    template <typename Wait>
    Claim Take(FPath& path, std::string_view name, std::int64_t entry, Wait&& waitForWriters);

    // Notes whether the file the entry `entry` wrote at `path` was written
    // whole; a later entry that has the path since is not changed by it.
    void SetWritten(const FPath& path, bool written, std::int64_t entry);
    // Notes that a file from before this run was kept at `path`; later
    // entries of that path find it with Kept.
    void SetKept(const FPath& path);
    bool Kept(const FPath& path) const;
    // Whether this run wrote `path` (as it would be given, before any
    // renaming) whole for the entry `name`; `path` becomes where it went.
    bool Wrote(FPath& path, std::string_view name) const;

private:
    // Who has a path: one record per path given out, found by the hash of
    // its folded spelling; spellings that fold alike (on a folder that tells
    // case apart) after the first are found by their own hash in `variants`.
    // A record is 16 bytes, so that a million paths fit in a few dozen MiB:
    // it keeps 32 bits of the hashes it is compared by, which are compared
    // only among the spellings that fold alike (the 64-bit folded hash found
    // them), and of the entry's place, compared with the place of one entry.
    struct Given {
        std::uint32_t pathCheck = 0;
        std::uint32_t nameCheck = 0;
        std::uint32_t entryCheck = 0;  // the last entry given the path
        bool written = true;
        bool kept = false;

        static Given Of(std::size_t pathHash, std::size_t nameHash, std::int64_t entry) {
            return {Check(pathHash), Check(nameHash), Check(entry)};
        }
        bool HasPath(std::size_t pathHash) const { return pathCheck == Check(pathHash); }
        bool HasName(std::size_t nameHash) const { return nameCheck == Check(nameHash); }
        bool HasEntry(std::int64_t entry) const { return entryCheck == Check(entry); }
        void GiveTo(std::int64_t entry) {
            written = true;
            entryCheck = Check(entry);
        }
        template <typename Integer>
        static std::uint32_t Check(Integer value) {
            const auto bits = static_cast<std::uint64_t>(value);
            return static_cast<std::uint32_t>(bits ^ (bits >> 32));
        }
    };

    Claim TakeChecked(FPath& path, std::size_t pathHash, std::size_t nameHash, std::int64_t entry,
                      bool metOnDisk);
    // The record of `path` as spelled; null when it was not given out.
    Given* Find(std::size_t pathHash, std::size_t foldedHash);
    const Given* Find(std::size_t pathHash, std::size_t foldedHash) const;
    bool MeetsOnDisk(const FPath& path) const;
    bool Free(const FPath& path) const;
    void Give(const FPath& path, std::size_t nameHash, std::int64_t entry);

    static std::size_t HashOf(const FPath& path);
    static std::size_t FoldedHashOf(const FPath& path);
    static std::size_t HashOf(std::string_view name);
    static std::size_t RenameKey(std::size_t nameHash, const FPath& wanted);

    FPath outFolder;
    // 32 bits of the hash of the folded path -> record. Two paths whose
    // folded hashes meet there are told apart by their own hashes, as two
    // spellings are: it costs a look at the disk, or a number skipped.
    HashSlots<Given, std::uint32_t> given;
    std::unordered_map<std::size_t, Given> variants;  // hash of the path -> record
    // Entries that were given another path: hash of name and wanted path ->
    // the path they got, so that the same entry again goes there too.
    std::unordered_map<std::size_t, FPath> renamed;
    // Hash of the folded path a number was added to -> the next number to try.
    std::unordered_map<std::size_t, int> nextNumbers;
};

template <typename Wait>
OutputNames::Claim OutputNames::Take(FPath& path, std::string_view name, std::int64_t entry,
                                     Wait&& waitForWriters) {
    const std::size_t pathHash = HashOf(path);
    const std::size_t nameHash = HashOf(name);
    // The common case costs one insertion: a path no spelling of which was
    // given out before.
    const auto [holder, inserted] =
        given.Insert(Given::Check(FoldedHashOf(path)), Given::Of(pathHash, nameHash, entry));
    if (inserted) {
        return Claim::New;
    }
    bool metOnDisk = false;
    if (!holder->HasPath(pathHash)) {
        // Another spelling: files still being written come first, so that
        // the file system can tell whether the two are one file.
        waitForWriters();
        metOnDisk = MeetsOnDisk(path);
    }
    return TakeChecked(path, pathHash, nameHash, entry, metOnDisk);
}
