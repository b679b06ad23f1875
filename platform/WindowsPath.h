#pragma once

// Windows only: how the platform layer hands UTF-8 paths to the wide file
// functions, and how their failures read as errno values.

#ifdef _WIN32

#include <string>
#include <string_view>

// The UTF-16 path for the wide file functions: absolute, in the "\\?\" form
// (so long paths work and no element is rewritten), "/" as "\", "." and ".."
// elements resolved against the text. Every other element is kept exactly:
// trailing dots and spaces stay, and a device name such as "CON" names a file
// in its folder, never the device. Relative paths start at the current folder.
std::wstring WidePath(std::string_view utf8);

// The errno value that stands for a Windows error code (EIO when there is no
// closer one).
int ErrnoFromWindows(unsigned long error);

// The errno value for GetLastError().
int LastErrno();

#endif
