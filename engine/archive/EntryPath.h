#pragma once

// EntryPath: the relative output path that an archive entry's name gives.
//
// A leading "./" or "/" is dropped, names are sanitised as FPath does, and a
// drive-like prefix ("c:\drive\file.txt") becomes a folder name of its own
// ("c_/drive/file.txt") rather than a drive. The result may still hold ".."
// elements: the caller refuses those.

#include <archive_entry.h>

#include <string_view>

#include "engine/archive/EntryOutcome.h"
#include "paths/FPath.h"

// `utf8Names`: the narrow name is UTF-8 (otherwise the locale's encoding).
// Empty when the name gives no path (none, or one the locale cannot convert).
FPath EntryPath(const char* narrow, const wchar_t* wide, bool utf8Names);

// What identifies an entry's name whatever leading "./" or "/" it is
// spelled with: "./a" and "a" name one entry.
std::string_view EntryNameKey(std::string_view name);

// The entry's type by value; a hard link is a HardLink whatever its mode says.
EntryType EntryTypeOf(struct archive_entry* entry);
