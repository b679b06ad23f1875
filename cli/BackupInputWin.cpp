#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "cli/BackupInput.h"
#include "cli/Gettext.h"
#include "cli/Terminal.h"
#include "engine/TextCatalog.h"
#include "engine/archive/OutcomeText.h"
#include "platform/FileChecks.h"
#include "platform/WindowsPath.h"

// "-" reads standard input through its handle, a pipe as a file: `type
// phone.ab | dravik extract - out` works as it does on Linux. Any other name
// is opened from its UTF-16 form.

namespace {

HANDLE StandardInput() {
    return GetStdHandle(STD_INPUT_HANDLE);
}

bool IdentityOf(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) != 0;
}

// A handle on the file `name`, shared so that others may go on writing or
// renaming it; INVALID_HANDLE_VALUE with the last error set when it cannot.
HANDLE OpenNamed(const std::string& name, DWORD access) {
    if (name.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(WidePath(name).c_str(), access,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

}  // namespace

bool NamesStandardInput(const std::string& name) {
    if (name == "-") {
        return true;
    }
    BY_HANDLE_FILE_INFORMATION input{};
    if (!IdentityOf(StandardInput(), input)) {
        return false;
    }
    const HANDLE named = OpenNamed(name, FILE_READ_ATTRIBUTES);
    if (named == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool same =
        IdentityOf(named, info) && info.dwVolumeSerialNumber == input.dwVolumeSerialNumber &&
        info.nFileIndexHigh == input.nFileIndexHigh && info.nFileIndexLow == input.nFileIndexLow;
    CloseHandle(named);
    return same;
}

std::unique_ptr<DescriptorStream> OpenBackupInput(const std::string& name, const Output& output) {
    if (name == "-") {
        if (IsTerminal(0)) {
            output.Error(
                Tr("standard input is a terminal: pipe a backup into dravik or give the "
                   "backup's file name"));
            return nullptr;
        }
        // A descriptor of its own on standard input's handle, so that the
        // stream may close it.
        HANDLE copy = INVALID_HANDLE_VALUE;
        const HANDLE process = GetCurrentProcess();
        if (DuplicateHandle(process, StandardInput(), process, &copy, 0, FALSE,
                            DUPLICATE_SAME_ACCESS) == 0) {
            output.Error(FillIn(Tr("cannot open %1: %2"),
                                {name, DescribeSystemError(LastErrno(), DravikCatalog())}));
            return nullptr;
        }
        const int descriptor =
            _open_osfhandle(reinterpret_cast<intptr_t>(copy), _O_RDONLY | _O_BINARY);
        if (descriptor < 0) {
            CloseHandle(copy);
            output.Error(FillIn(Tr("cannot open %1: %2"),
                                {name, DescribeSystemError(EMFILE, DravikCatalog())}));
            return nullptr;
        }
        return std::make_unique<DescriptorStream>(descriptor);
    }
    const int descriptor = OpenToRead(name);
    if (descriptor < 0) {
        output.Error(errno == EISDIR ? FillIn(Tr("%1 is a folder"), {name})
                                     : FillIn(Tr("cannot open %1: %2"),
                                              {name, DescribeSystemError(errno, DravikCatalog())}));
        return nullptr;
    }
    if (IsTerminal(descriptor)) {
        _close(descriptor);
        output.Error(FillIn(Tr("%1 is a terminal, not a backup"), {name}));
        return nullptr;
    }
    return std::make_unique<DescriptorStream>(descriptor);
}

std::optional<std::int64_t> BackupFileSize(const std::string& name) {
    if (name == "-" || name.empty()) {
        return std::nullopt;
    }
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (GetFileAttributesExW(WidePath(name).c_str(), GetFileExInfoStandard, &data) == 0 ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return std::nullopt;
    }
    const long long size = FileSize(name);
    return size >= 0 ? std::optional<std::int64_t>(size) : std::nullopt;
}
