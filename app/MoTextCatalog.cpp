#include "app/MoTextCatalog.h"

#include "app/Messages.h"

MoTextCatalog MoTextCatalog::ForLanguage(const std::filesystem::path& folder,
                                         const std::string& language) {
    if (language.empty()) {
        return MoTextCatalog();
    }
    return MoTextCatalog(MessageCatalog::Load(folder / ("qelvor_" + language + ".mo")));
}

std::string MoTextCatalog::Translate(const char* context, const char* english) const {
    if (catalog) {
        if (const char* translated = catalog->Find(context, english);
            translated != nullptr && *translated != '\0') {
            return translated;
        }
    }
    return english;
}

bool MoTextCatalog::SpeaksEnglish() const {
    // The caption is translated in every catalogue the dialog ships.
    return Translate(messages::kContext, messages::kCaption) == messages::kCaption;
}
