#include "app/QtTextCatalog.h"

#include <QCoreApplication>
#include <climits>
#include <cstring>

#include "app/Messages.h"

std::string QtTextCatalog::Translate(const char* context, const char* english) const {
    if (std::strcmp(context, messages::kContext) == 0) {
        return Tr(english).toStdString();
    }
    // The engine's words come from its .po catalog, which lconvert merges
    // with each msgctxt as the disambiguating comment of the empty context.
    return QCoreApplication::translate("", english, context).toStdString();
}

std::string QtTextCatalog::TranslatePlural(const char* context, const char* singular,
                                           const char* plural, std::int64_t count) const {
    const bool own = std::strcmp(context, messages::kContext) == 0;
    // Qt counts in int; a count beyond it is shown in English's form.
    const int n = count > INT_MAX ? INT_MAX : static_cast<int>(count);
    const QString translated = own ? QCoreApplication::translate(context, plural, nullptr, n)
                                   : QCoreApplication::translate("", plural, context, n);
    // Without a translation Qt gives the key itself with the count in it:
    // English then has a form of its own for one.
    if (count > INT_MAX || translated.toStdString() == WithCount(plural, n)) {
        return TextCatalog::TranslatePlural(context, singular, plural, count);
    }
    return translated.toStdString();
}

bool QtTextCatalog::SpeaksEnglish() const {
    // The caption is translated in every catalog the dialog ships.
    return Tr(messages::kCaption) == QLatin1String(messages::kCaption);
}

QString Tr(const char* english) {
    return QCoreApplication::translate(messages::kContext, english);
}

QString Tr(const char* singular, const char* plural, std::int64_t count) {
    return QString::fromStdString(
        QtTextCatalog().TranslatePlural(messages::kContext, singular, plural, count));
}
