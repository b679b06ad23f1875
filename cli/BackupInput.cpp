#include "cli/BackupInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/OpenBackup.h"

namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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

std::unique_ptr<DescriptorStream> OpenBackupInput(const std::string& name) {
    const int descriptor = name == "-" ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                                       : open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        Fail("cannot open " + name + ": " + std::strerror(errno));
        return nullptr;
    }
    auto input = std::make_unique<DescriptorStream>(descriptor);
    if (isatty(descriptor) != 0) {
        Fail(name == "-" ? std::string("standard input is a terminal: pipe a backup into dravik or "
                                       "give the backup's file name")
                         : name + " is a terminal, not a backup");
        return nullptr;
    }
    return input;
}
