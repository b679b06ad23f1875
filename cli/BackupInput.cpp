#include "cli/BackupInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "cli/Gettext.h"
#include "engine/TextCatalog.h"
#include "engine/archive/OutcomeText.h"

namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The payload is read in chunks of a megabyte. A pipe that holds one lets
// the writer fill the next chunk while the last one is decoded, instead of
// stopping at 64 KiB and trading places with the reader for every piece:
// with `cat` into dravik on the mixed benchmark backup it took about a
// quarter less system time. A pipe that cannot grow stays as it is.
void WidenPipe(int descriptor) {
    constexpr int kPipeSize = 1 << 20;
    if (fcntl(descriptor, F_GETPIPE_SZ) < kPipeSize) {
        (void)fcntl(descriptor, F_SETPIPE_SZ, kPipeSize);
    }
}

}  // namespace

bool NamesStandardInput(const std::string& name) {
    if (name == "-") {
        return true;
    }
    struct stat named {};
    struct stat input {};
    return stat(name.c_str(), &named) == 0 && fstat(STDIN_FILENO, &input) == 0 &&
           SameFile(named, input);
}

std::unique_ptr<DescriptorStream> OpenBackupInput(const std::string& name, const Output& output) {
    const int descriptor = name == "-" ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                                       : open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        output.Error(
            FillIn(Tr("cannot open %1: %2"), {name, DescribeSystemError(errno, DravikCatalog())}));
        return nullptr;
    }
    auto input = std::make_unique<DescriptorStream>(descriptor);
    struct stat info {};
    if (fstat(descriptor, &info) == 0 && S_ISFIFO(info.st_mode)) {
        WidenPipe(descriptor);
    }
    if (fstat(descriptor, &info) == 0 && S_ISDIR(info.st_mode)) {
        output.Error(FillIn(Tr("%1 is a folder"), {name}));
        return nullptr;
    }
    if (isatty(descriptor) != 0) {
        output.Error(name == "-"
                         ? std::string(Tr("standard input is a terminal: pipe a backup into dravik "
                                          "or give the backup's file name"))
                         : FillIn(Tr("%1 is a terminal, not a backup"), {name}));
        return nullptr;
    }
    return input;
}

std::optional<std::int64_t> BackupFileSize(const std::string& name) {
    struct stat info {};
    if (name == "-" || ::stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(info.st_size);
}
