/*
 * Formats a diagnostic line onto the chosen stream and flushes it before returning.
 */
#include "engine/Diagnostics.h"

#include <cstdarg>

void Diagnostics::Print(const char* format, ...) const {
    if (stream == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    std::vfprintf(stream, format, args);
    va_end(args);
    std::fflush(stream);
}
