#include "platform/FileCopy.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

// What the pieces between reads and writes go through when the kernel does
// not copy.
constexpr std::size_t kReadBytes = std::size_t{1} << 20;

// The answer of RangeCopier::Copy when the stop token ended it (no errno
// value is negative).
constexpr int kStopped = -1;

// Copies the byte ranges of one file into the same ranges of another.
class RangeCopier {
public:
    RangeCopier(int from, int to, const std::stop_token& stop, const CopyProgress& progress)
        : from(from), to(to), stop(stop), progress(progress) {}

    // Copies [start, end); 0, an errno value, or kStopped.
    int Copy(std::int64_t start, std::int64_t end) {
        while (start < end) {
            if (stop.stop_requested()) {
                return kStopped;
            }
            const std::int64_t slice = std::min(end - start, kCopySliceBytes);
            const int error = CopySlice(start, slice);
            if (error != 0) {
                return error;
            }
            start += slice;
            copied += slice;
            if (progress) {
                progress(copied);
            }
        }
        return 0;
    }

private:
    int CopySlice(std::int64_t offset, std::int64_t length) {
        while (length > 0 && kernelCopies) {
            loff_t in = offset;
            loff_t out = offset;
            const ssize_t moved =
                ::copy_file_range(from, &in, to, &out, static_cast<std::size_t>(length), 0);
            if (moved > 0) {
                offset += moved;
                length -= moved;
                continue;
            }
            if (moved < 0 && errno == EINTR) {
                continue;
            }
            if (moved < 0 && errno != EXDEV && errno != ENOSYS && errno != EINVAL &&
                errno != EOPNOTSUPP) {
                return errno;
            }
            // Files the kernel copies nothing between (other file systems,
            // an old kernel), or an end of data before the size (some file
            // systems tell it so): read and write them instead, from now on.
            kernelCopies = false;
        }
        return length > 0 ? ReadAndWrite(offset, length) : 0;
    }

    int ReadAndWrite(std::int64_t offset, std::int64_t length) {
        if (buffer.empty()) {
            buffer.resize(kReadBytes);
        }
        while (length > 0) {
            const auto wanted =
                static_cast<std::size_t>(std::min<std::int64_t>(length, buffer.size()));
            const ssize_t got = ::pread(from, buffer.data(), wanted, offset);
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return errno;
            }
            if (got == 0) {
                return EIO;  // the source is shorter than it was when the copy began
            }
            std::size_t done = 0;
            while (done < static_cast<std::size_t>(got)) {
                const ssize_t written =
                    ::pwrite(to, buffer.data() + done, static_cast<std::size_t>(got) - done,
                             offset + static_cast<std::int64_t>(done));
                if (written < 0) {
                    if (errno == EINTR) {
                        continue;
                    }
                    return errno;
                }
                if (written == 0) {
                    return EIO;  // no progress and no reason given: do not spin
                }
                done += static_cast<std::size_t>(written);
            }
            offset += got;
            length -= got;
        }
        return 0;
    }

    const int from;
    const int to;
    const std::stop_token& stop;
    const CopyProgress& progress;
    bool kernelCopies = true;
    std::int64_t copied = 0;
    std::vector<char> buffer;
};

// The next range of data at or after `offset` and before `size`, as
// [start, end); start == size when only a hole is left. 0 or an errno value.
int NextData(int file, std::int64_t offset, std::int64_t size, bool& seeks, std::int64_t& start,
             std::int64_t& end) {
    start = offset;
    end = size;
    if (!seeks) {
        return 0;
    }
    const off_t data = ::lseek(file, offset, SEEK_DATA);
    if (data < 0) {
        if (errno == ENXIO) {
            start = size;  // a hole to the end
            return 0;
        }
        if (errno == EINVAL || errno == EOPNOTSUPP) {
            seeks = false;  // no holes to be told here: the rest is data
            return 0;
        }
        return errno;
    }
    start = std::min<std::int64_t>(data, size);
    const off_t hole = ::lseek(file, data, SEEK_HOLE);
    if (hole < 0) {
        if (errno != ENXIO) {
            return errno;
        }
    } else {
        end = std::min<std::int64_t>(hole, size);
    }
    return 0;
}

}  // namespace

CopyResult CopyFileData(NativeFile from, NativeFile to, std::stop_token stop,
                        const CopyProgress& progress) {
    CopyResult result;
    struct stat info {};
    if (::fstat(from, &info) != 0) {
        result.error = errno;
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return result;
    }
    result.size = info.st_size;
    if (stop.stop_requested()) {
        result.stopped = true;
        return result;
    }
    if (result.size > 0 && ::ioctl(to, FICLONE, from) == 0) {
        return result;  // the copy shares the source's blocks, holes and size
    }
    // A refused clone leaves the target as it was, empty; one that failed
    // midway is undone, so that the ranges below are all the target holds.
    struct stat target {};
    if (::fstat(to, &target) != 0) {
        result.error = errno;
        return result;
    }
    if (target.st_size != 0 && ::ftruncate(to, 0) != 0) {
        result.error = errno;
        return result;
    }
    RangeCopier copier(from, to, stop, progress);
    bool seeks = true;
    std::int64_t offset = 0;
    while (offset < result.size) {
        std::int64_t start = 0;
        std::int64_t end = 0;
        int error = NextData(from, offset, result.size, seeks, start, end);
        if (error == 0 && start >= result.size) {
            break;  // a hole to the end
        }
        if (error == 0) {
            // A range that ends where it starts (a file changed meanwhile)
            // is taken for data to the end, so that the walk always goes on.
            end = end > start ? end : result.size;
            error = copier.Copy(start, end);
        }
        if (error == kStopped) {
            result.stopped = true;
            return result;
        }
        if (error != 0) {
            result.error = error;
            return result;
        }
        offset = end;
    }
    while (::ftruncate(to, static_cast<off_t>(result.size)) != 0) {
        if (errno != EINTR) {
            result.error = errno;
            return result;
        }
    }
    return result;
}
