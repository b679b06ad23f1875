#pragma once

// The system's reference to an open file or folder.

#ifdef _WIN32
using NativeFile = void*;  // a HANDLE
inline const NativeFile kNoFile = nullptr;
#else
using NativeFile = int;  // a descriptor
inline constexpr NativeFile kNoFile = -1;
#endif
