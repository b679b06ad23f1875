#include "platform/UserLanguage.h"

// On Linux the environment alone sets the locale, as gettext has it.
std::string SystemLocaleName() {
    return std::string();
}
