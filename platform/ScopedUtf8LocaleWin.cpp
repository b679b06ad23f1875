#include "platform/ScopedUtf8Locale.h"

ScopedUtf8Locale::ScopedUtf8Locale() = default;

ScopedUtf8Locale::~ScopedUtf8Locale() = default;
