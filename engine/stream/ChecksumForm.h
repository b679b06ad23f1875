#pragma once

// The text of an encrypted backup's master key that the checksum in its
// header was derived from.
enum class ChecksumForm {
    Utf8,  // each byte sign-extended to a 16-bit character, in UTF-8 (Android 4.4 and later)
    Raw,   // the bytes as they are (earlier versions)
};
