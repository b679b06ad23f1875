#pragma once

// The dialog's TextCatalog: every text through Qt's translators
// (QCoreApplication::translate), so that the job's and the engine's words
// come from the same .qm files as the dialog's own. Safe on any thread.

#include <QString>
#include <string>

#include "engine/TextCatalog.h"

class QtTextCatalog : public TextCatalog {
public:
    std::string Translate(const char* context, const char* english) const override;
    // Qt's numerus forms (%n) of the translation; English without one.
    std::string TranslatePlural(const char* context, const char* singular, const char* plural,
                                std::int64_t count) const override;
    // True unless a translation of the dialog's own texts is installed.
    bool SpeaksEnglish() const override;
};

// One of the dialog's texts (context "qelvor") in the user's language.
QString Tr(const char* english);
// One with a count: `plural` is the key, `singular` English for one.
QString Tr(const char* singular, const char* plural, std::int64_t count);
