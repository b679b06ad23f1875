#pragma once

// The path under which the engine reaches an output folder.
//
// The engine sanitises the folder it is given as it sanitises entry paths.
// On Linux that can name another folder ("a:b" and "a\b" are valid names
// here), so such a folder is reached through an alias that sanitising leaves
// alone.

#include <optional>
#include <string>

#include "paths/FPath.h"
#include "platform/FolderAlias.h"

// `folder` is UTF-8 and names an existing folder. Empty when the folder needs
// an alias and cannot be opened; `alias` must outlive the use of the result.
std::optional<FPath> OutputFolderPath(const std::string& folder, FolderAlias& alias);
