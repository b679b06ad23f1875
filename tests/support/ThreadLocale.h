#pragma once

// Switches the calling thread to a named locale for the lifetime of the object
// and restores the thread's previous locale afterwards. The process-wide
// locale is left alone, so tests can run code under "C" or "C.UTF-8" side by side.
//
// Windows has no such thread locale; there the object changes nothing, and
// tests whose subject is the locale are skipped.

#ifndef _WIN32
#include <locale.h>
#endif

#include <string>

class ThreadLocale {
public:
    // Throws std::runtime_error when the locale is not installed.
    explicit ThreadLocale(const std::string& name);
    ~ThreadLocale();
    ThreadLocale(const ThreadLocale&) = delete;
    ThreadLocale& operator=(const ThreadLocale&) = delete;

private:
#ifndef _WIN32
    locale_t locale = nullptr;
    locale_t previous = nullptr;
#endif
};
