#include "platform/Folders.h"

std::error_code CreateFolders(const std::string& path) {
    if (path.empty()) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    std::error_code error;
    std::filesystem::create_directories(NativePath(path), error);
    return error;
}

std::filesystem::path NativePath(const std::string& path) {
    return std::filesystem::path(path);
}
