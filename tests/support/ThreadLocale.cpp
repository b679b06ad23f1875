#include "ThreadLocale.h"

#include <stdexcept>

#ifdef _WIN32

ThreadLocale::ThreadLocale(const std::string&) {}

ThreadLocale::~ThreadLocale() = default;

#else

ThreadLocale::ThreadLocale(const std::string& name)
    : locale(newlocale(LC_ALL_MASK, name.c_str(), nullptr)) {
    if (locale == nullptr) {
        throw std::runtime_error("locale not available: " + name);
    }
    previous = uselocale(locale);
}

ThreadLocale::~ThreadLocale() {
    uselocale(previous);
    freelocale(locale);
}

#endif
