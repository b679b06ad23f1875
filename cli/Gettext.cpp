#include "cli/Gettext.h"

#include <libintl.h>
#include <locale.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/ProgramFolder.h"

namespace {

constexpr const char* kDomain = "dravik";

// The engine runs its entry loop under a thread locale of its own (for its
// names); messages follow the process's locale, set from the environment.
class ProcessLocale {
public:
    ProcessLocale() : previous(uselocale(LC_GLOBAL_LOCALE)) {}
    ~ProcessLocale() { uselocale(previous); }
    ProcessLocale(const ProcessLocale&) = delete;
    ProcessLocale& operator=(const ProcessLocale&) = delete;

private:
    locale_t previous;
};

// Where the catalogs are: locale/ beside the program in the build tree,
// ../share/locale when installed.
std::filesystem::path CatalogFolder() {
    const std::filesystem::path folder = ProgramFolder();
    if (folder.empty()) {
        return {};
    }
    std::error_code error;
    for (const std::filesystem::path& candidate :
         {folder / "locale", folder.parent_path() / "share" / "locale"}) {
        if (std::filesystem::exists(candidate / "zh_CN" / "LC_MESSAGES" / "dravik.mo", error)) {
            return candidate;
        }
    }
    return {};
}

class GettextCatalog : public TextCatalog {
public:
    std::string Translate(const char* context, const char* english) const override {
        // gettext keeps a context in front of the text, split off by EOT.
        const ProcessLocale processLocale;
        std::string key = std::string(context) + '\004' + english;
        const char* translated = dcgettext(kDomain, key.c_str(), LC_MESSAGES);
        return translated == key.c_str() || std::strcmp(translated, key.c_str()) == 0
                   ? std::string(english)
                   : std::string(translated);
    }

    // A catalog in use has a header; English has no catalog.
    bool SpeaksEnglish() const override {
        const ProcessLocale processLocale;
        return *dcgettext(kDomain, "", LC_MESSAGES) == '\0';
    }
};

}  // namespace

void StartGettext() {
    std::setlocale(LC_ALL, "");
    if (const std::filesystem::path folder = CatalogFolder(); !folder.empty()) {
        bindtextdomain(kDomain, folder.c_str());
    }
    bind_textdomain_codeset(kDomain, "UTF-8");
    textdomain(kDomain);
}

const char* Tr(const char* english) {
    const ProcessLocale processLocale;
    return dgettext(kDomain, english);
}

const TextCatalog& DravikCatalog() {
    static const GettextCatalog catalog;
    return catalog;
}
