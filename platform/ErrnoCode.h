#pragma once

// The error codes of platform/: errno values (a Win32 code is turned into
// its errno value first), so that a failure reads the same on every system.

#include <system_error>

inline std::error_code ErrnoCode(int value) {
    return {value, std::generic_category()};
}
