#pragma once

// What stands at a name where a folder or a file of the output goes when it
// is neither a folder nor a regular file. Told where an errno value would be,
// with codes above errno's range, so that a refusal keeps one number.

enum InTheWay : int {
    kLinkInTheWay = 0x10001,  // a symbolic link (a junction, a reparse point)
    kFifoInTheWay,
    kDeviceInTheWay,  // a character or block device
    kSocketInTheWay,
};

inline bool IsInTheWay(int code) {
    return code >= kLinkInTheWay && code <= kSocketInTheWay;
}
