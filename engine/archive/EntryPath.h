#pragma once

// EntryPath: the relative output path that an archive entry's name gives.
//
// Names are sanitised as FPath does, then kept as their elements joined by
// single slashes: leading, doubled and trailing slashes and "." elements are
// dropped, so that every spelling of one path ("/a//b/./c", "./a/b/c",
// "a/b/c") is one path, and the dot of a name stays (".profile"). A
// drive-like prefix ("c:\drive\file.txt") becomes a folder name of its own
// ("c_/drive/file.txt") rather than a drive. The result may still hold ".."
// elements: the caller refuses those.

#include <archive_entry.h>

#include <string>
#include <string_view>

#include "engine/archive/EntryOutcome.h"
#include "paths/FPath.h"

// `utf8Names`: the narrow name is UTF-8 (otherwise the locale's encoding).
// Empty when the name gives no path (none, or one the locale cannot convert).
FPath EntryPath(const char* narrow, const wchar_t* wide, bool utf8Names);

// What identifies an entry's name however its path is spelled: "./a//b",
// "/a/b" and "a/b" name one entry.
std::string EntryNameKey(std::string_view name);

// The entry's type by value; a hard link is a HardLink whatever its mode says.
EntryType EntryTypeOf(struct archive_entry* entry);
