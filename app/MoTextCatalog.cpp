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

std::string MoTextCatalog::TranslatePlural(const char* context, const char* singular,
                                           const char* plural, std::int64_t count) const {
    if (catalog) {
        // The .ts's numerus entry becomes a gettext plural entry whose
        // msgid is the key.
        if (const char* translated = catalog->Find(context, plural);
            translated != nullptr && *translated != '\0') {
            return WithCount(translated, count);
        }
    }
    return TextCatalog::TranslatePlural(context, singular, plural, count);
}

bool MoTextCatalog::SpeaksEnglish() const {
    // The caption is translated in every catalog the dialog ships.
    return Translate(messages::kContext, messages::kCaption) == messages::kCaption;
}
