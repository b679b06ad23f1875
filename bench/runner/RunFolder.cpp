#include "RunFolder.h"

#include <unistd.h>

std::filesystem::path FreshRunFolder(const std::filesystem::path& folder) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ::sync();
    return folder;
}
