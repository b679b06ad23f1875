/*
 * Gives the folder's own path if FPath keeps its spelling unchanged, otherwise the opened alias's
 * path.
 */
#include "engine/archive/OutputFolder.h"

std::optional<FPath> OutputFolderPath(const std::string& folder, FolderAlias& alias) {
    FPath path = FPath::FromUtf8(folder);
    if (path.Utf8() == folder) {
        return path;
    }
    if (!alias.Open(folder)) {
        return std::nullopt;
    }
    return FPath::FromUtf8(alias.Path());
}
