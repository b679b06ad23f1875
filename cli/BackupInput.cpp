#include "cli/BackupInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "cli/Gettext.h"
#include "cli/OpenBackup.h"
#include "engine/TextCatalog.h"
#include "engine/archive/OutcomeText.h"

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
        Fail(FillIn(Tr("cannot open %1: %2"), {name, DescribeSystemError(errno, DravikText())}));
        return nullptr;
    }
    auto input = std::make_unique<DescriptorStream>(descriptor);
    struct stat info {};
    if (fstat(descriptor, &info) == 0 && S_ISDIR(info.st_mode)) {
        Fail(FillIn(Tr("%1 is a folder"), {name}));
        return nullptr;
    }
    if (isatty(descriptor) != 0) {
        Fail(name == "-" ? std::string(Tr("standard input is a terminal: pipe a backup into dravik "
                                          "or give the backup's file name"))
                         : FillIn(Tr("%1 is a terminal, not a backup"), {name}));
        return nullptr;
    }
    return input;
}
