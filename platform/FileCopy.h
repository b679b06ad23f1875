#pragma once

// FileCopy: the whole data of one open file copied into another, by the
// system's own copy, with the holes of a sparse file kept as holes.
//
//   Linux     a reflink first (FICLONE: the copy shares the source's blocks,
//             on btrfs and xfs); else each range of data (SEEK_DATA and
//             SEEK_HOLE) by copy_file_range, or read and written where the
//             kernel copies nothing between the two files; the size is set
//             last, so a trailing hole stays a hole
//   Windows   the source's allocated ranges (FSCTL_QUERY_ALLOCATED_RANGES);
//             a source with holes makes the target sparse (FSCTL_SET_SPARSE)
//             and only its ranges are read and written; the end of file is
//             set last. Where the ranges cannot be told (a volume without
//             sparse files, Wine), the whole file is one range, of which
//             blocks of zeros (64 KiB) are not written: they read as zeros
//             all the same. Where the target cannot be made sparse, its
//             holes are zeros on disk.
//   stopping  the stop token is looked at before the copy, between ranges
//             and every kCopySliceBytes within a range
//
// The source is opened by InputFile, never through a link.

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>

#include "platform/NativeFile.h"

// How a copy ended.
struct CopyResult {
    // The source's size, as it was when the copy began.
    std::int64_t size = 0;
    // errno of the failure (EISDIR or EINVAL for a source that is a folder
    // or no regular file); 0 when the copy is whole or was stopped.
    int error = 0;
    // The stop token ended the copy early: the target holds a part.
    bool stopped = false;

    bool Whole() const { return error == 0 && !stopped; }
};

// Told the bytes of data copied so far, after each slice of a range.
using CopyProgress = std::function<void(std::int64_t copied)>;

// The most one step of the copy takes before the stop token is looked at
// again.
inline constexpr std::int64_t kCopySliceBytes = std::int64_t{8} << 20;

// Copies the data of `from` (open to read) into `to` (newly created, empty,
// open to write), both left open, and sets the size of `to` to that of
// `from` when the copy is whole.
CopyResult CopyFileData(NativeFile from, NativeFile to, std::stop_token stop,
                        const CopyProgress& progress = {});
