#pragma once

// MoTextCatalog: the dialog's words from a gettext catalog (.mo) where Qt's
// translator is not at hand (the Win32 dialog). One catalog holds the
// dialog's texts (context "qelvor", from res/translations/qelvor_*.ts) and
// the engine's words (their own contexts, from engine/po/*.po); a text it
// lacks stays English.

#include <filesystem>
#include <optional>
#include <string>

#include "engine/TextCatalog.h"
#include "platform/MessageCatalog.h"

class MoTextCatalog : public TextCatalog {
public:
    // English throughout.
    MoTextCatalog() = default;
    explicit MoTextCatalog(std::optional<MessageCatalog> catalog) : catalog(std::move(catalog)) {}

    // The catalogue of `language` ("zh_CN"; empty for English) in `folder`,
    // named qelvor_<language>.mo; English when there is none or it cannot
    // be read.
    static MoTextCatalog ForLanguage(const std::filesystem::path& folder,
                                     const std::string& language);

    std::string Translate(const char* context, const char* english) const override;
    // A plural entry's first form: the one form of every language the
    // dialog ships (Chinese has no plural); English without an entry.
    std::string TranslatePlural(const char* context, const char* singular, const char* plural,
                                std::int64_t count) const override;
    bool SpeaksEnglish() const override;

private:
    std::optional<MessageCatalog> catalog;
};
