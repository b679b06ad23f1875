#include "ThreadLocale.h"

#include <stdexcept>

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
