#include "app/QtTextCatalog.h"

#include <QCoreApplication>
#include <cstring>

#include "app/Messages.h"

std::string QtTextCatalog::Translate(const char* context, const char* english) const {
    if (std::strcmp(context, messages::kContext) == 0) {
        return Tr(english).toStdString();
    }
    // The engine's words come from its .po catalogue, which lconvert merges
    // with each msgctxt as the disambiguating comment of the empty context.
    return QCoreApplication::translate("", english, context).toStdString();
}

bool QtTextCatalog::SpeaksEnglish() const {
    // The caption is translated in every catalogue the dialog ships.
    return Tr(messages::kCaption) == QLatin1String(messages::kCaption);
}

QString Tr(const char* english) {
    return QCoreApplication::translate(messages::kContext, english);
}
