#include "platform/ScopedUtf8Locale.h"

ScopedUtf8Locale::ScopedUtf8Locale() {
    utf8 = newlocale(LC_ALL_MASK, "C.UTF-8", nullptr);
    if (utf8 == nullptr) {
        return;  // no such locale: the thread keeps the one it has
    }
    previous = uselocale(utf8);
    if (previous == nullptr) {
        freelocale(utf8);
        utf8 = nullptr;
    }
}

ScopedUtf8Locale::~ScopedUtf8Locale() {
    if (utf8 == nullptr) {
        return;
    }
    uselocale(previous);
    freelocale(utf8);
}
