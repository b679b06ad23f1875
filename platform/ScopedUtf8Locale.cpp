#include "platform/ScopedUtf8Locale.h"

namespace {

// Made once and kept for the process: making it opens and maps the locale's
// files each time. One locale object may serve any number of threads at once.
locale_t SharedUtf8Locale() {
    static const locale_t utf8 = newlocale(LC_ALL_MASK, "C.UTF-8", nullptr);
    return utf8;
}

}  // namespace

ScopedUtf8Locale::ScopedUtf8Locale() {
    utf8 = SharedUtf8Locale();
    if (utf8 == nullptr) {
        return;  // no such locale: the thread keeps the one it has
    }
    previous = uselocale(utf8);
    if (previous == nullptr) {
        utf8 = nullptr;
    }
}

ScopedUtf8Locale::~ScopedUtf8Locale() {
    if (utf8 != nullptr) {
        uselocale(previous);
    }
}
