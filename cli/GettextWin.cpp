#include <filesystem>
#include <optional>
#include <string>

#include "cli/Gettext.h"
#include "platform/MessageCatalog.h"
#include "platform/ProgramFolder.h"
#include "platform/TextConvert.h"
#include "platform/UserLanguage.h"

// Windows has no gettext: the same dravik.mo is read with MessageCatalog
// from locale\<language>\LC_MESSAGES beside dravik.exe, the language being
// the environment's (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) or else the
// user's display language.

namespace {

std::optional<MessageCatalog>& Loaded() {
    static std::optional<MessageCatalog> catalog;
    return catalog;
}

std::filesystem::path Wide(const std::string& utf8) {
    const std::u16string text = Utf8ToUtf16(utf8);
    return std::filesystem::path(std::wstring(text.begin(), text.end()));
}

class LoadedCatalog : public TextCatalog {
public:
    std::string Translate(const char* context, const char* english) const override {
        const char* found = Loaded() ? Loaded()->Find(context, english) : nullptr;
        return found != nullptr && *found != '\0' ? std::string(found) : std::string(english);
    }

    bool SpeaksEnglish() const override { return !Loaded(); }
};

}  // namespace

void StartGettext() {
    const std::string language = UserLanguage();
    if (language.empty()) {
        return;
    }
    const std::filesystem::path folder = ProgramFolder();
    if (folder.empty()) {
        return;
    }
    // "zh_CN", then "zh", as gettext looks.
    for (const std::string& name : {language, language.substr(0, language.find('_'))}) {
        const std::filesystem::path file =
            folder / L"locale" / Wide(name) / L"LC_MESSAGES" / L"dravik.mo";
        if (std::optional<MessageCatalog> catalog = MessageCatalog::Load(file)) {
            Loaded() = std::move(catalog);
            return;
        }
    }
}

const char* Tr(const char* english) {
    const char* found = Loaded() ? Loaded()->Find("", english) : nullptr;
    return found != nullptr && *found != '\0' ? found : english;
}

const TextCatalog& DravikCatalog() {
    static const LoadedCatalog catalog;
    return catalog;
}
