#include "platform/Folders.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/FileChecks.h"

std::error_code CreateFolders(const std::string& path) {
    if (path.empty()) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    std::error_code error;
    std::filesystem::create_directories(NativePath(path), error);
    return error;
}

int CreateFolder(const std::string& path) {
    if (path.empty()) {
        return EINVAL;
    }
    if (::mkdir(path.c_str(), 0777) == 0) {
        return 0;
    }
    const int error = errno;
    if (error == EEXIST) {
        return IsFolder(path) ? 0 : EEXIST;
    }
    return error;
}

std::filesystem::path NativePath(const std::string& path) {
    return std::filesystem::path(path);
}
