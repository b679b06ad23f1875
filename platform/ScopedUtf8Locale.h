#pragma once

// Switches the calling thread (only) to the C.UTF-8 locale for the lifetime of
// the object and restores the thread's previous locale afterwards. The
// process-wide locale is never touched.
//
// Windows has no per-thread UTF-8 locale to switch to; there the object does
// nothing, and names are read through the library's wide calls instead.

#ifndef _WIN32
#include <locale.h>
#endif

class ScopedUtf8Locale {
public:
    ScopedUtf8Locale();
    ~ScopedUtf8Locale();
    ScopedUtf8Locale(const ScopedUtf8Locale&) = delete;
    ScopedUtf8Locale& operator=(const ScopedUtf8Locale&) = delete;

private:
#ifndef _WIN32
    locale_t utf8 = nullptr;
    locale_t previous = nullptr;
#endif
};
