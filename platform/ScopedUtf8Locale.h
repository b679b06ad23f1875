#pragma once

// Switches the calling thread (only) to the C.UTF-8 locale for the lifetime of
// the object and restores the thread's previous locale afterwards. The
// process-wide locale is never touched.

#include <locale.h>

class ScopedUtf8Locale {
public:
    ScopedUtf8Locale();
    ~ScopedUtf8Locale();
    ScopedUtf8Locale(const ScopedUtf8Locale&) = delete;
    ScopedUtf8Locale& operator=(const ScopedUtf8Locale&) = delete;

private:
    locale_t utf8 = nullptr;
    locale_t previous = nullptr;
};
